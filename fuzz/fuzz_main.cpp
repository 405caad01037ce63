// One libFuzzer program for the target named by VX_FUZZ_TARGET. With VX_FUZZ_SEEDS naming a
// folder, the target's seed is written there first (when the folder has no file yet).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_targets.h"

namespace {
const vxfuzz::TFuzzTarget& target() {
  static const vxfuzz::TFuzzTarget* t = vxfuzz::FindTarget(VX_FUZZ_TARGET);
  if (!t) {
    std::fprintf(stderr, "no fuzzing target %s\n", VX_FUZZ_TARGET);
    std::abort();
  }
  return *t;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* seeds = std::getenv("VX_FUZZ_SEEDS");
  if (seeds && *seeds) {
    namespace fs = std::filesystem;
    fs::create_directories(seeds);
    if (fs::is_empty(seeds)) {
      const vxfuzz::Bytes b = target().seed();
      std::ofstream out(fs::path(seeds) / "seed", std::ios::binary);
      out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  target().run(data, size);
  return 0;
}
