// The braidlet document over the engine's holder.
#include "ui/braidlet_document.h"

namespace vx {

TBraidletDocumentFactory DefaultBraidletDocumentFactory() {
  return [](const TDocumentCallbacks&) -> std::unique_ptr<IBraidletDocument> { return nullptr; };
}

}  // namespace vx
