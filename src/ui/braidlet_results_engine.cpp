// The result views over the engine's holder.
#include "ui/braidlet_results.h"

#include "ui/braidlet_document.h"

namespace vx {

TBraidletResultsFactory DefaultBraidletResultsFactory() {
  return [](IBraidletDocument*) -> std::unique_ptr<IBraidletResults> { return nullptr; };
}

}  // namespace vx
