// Work split into parts that may run side by side.
//
// A step of the engine still runs on the window's thread, which takes the first part and keeps
// calling the shared yield; the other parts run on threads of their own and must only compute
// (no yield, no window, no shared cache that a part could change). Nothing is lost when the
// machine will not start a thread: that part runs on the calling thread.
#pragma once

#include <cstddef>
#include <functional>

namespace vx {

// Runs run(0) .. run(parts - 1): part 0 on the calling thread, the others on threads of their
// own (a part whose thread cannot be started runs on the calling thread after part 0). Returns
// when every part has ended; then the first exception a part threw, in part order, is thrown.
void RunInParts(std::size_t parts, const std::function<void(std::size_t part)>& run);

// The parts for a job of n items where a part must have at least min_items to be worth a
// thread: from 1 (a small job) up to 4, and never more than the machine's cores.
std::size_t PartsFor(std::size_t n, std::size_t min_items);

}  // namespace vx
