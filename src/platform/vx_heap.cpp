#include "platform/vx_heap.h"

#include <malloc.h>

namespace vx {

void GiveFreedBlocksBack() {
  // Fixed limits: setting them also stops the library from moving them.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

}  // namespace vx
