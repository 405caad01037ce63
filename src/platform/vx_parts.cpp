#include "platform/vx_parts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vx {

void RunInParts(std::size_t parts, const std::function<void(std::size_t part)>& run) {
  if (parts == 0) return;
  std::vector<std::exception_ptr> failed(parts);
  auto one = [&](std::size_t q) {
    try {
      run(q);
    } catch (...) {
      failed[q] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> here;  // parts whose thread could not be started
  try {
    threads.reserve(parts - 1);
  } catch (...) {
    for (std::size_t q = 1; q < parts; ++q) here.push_back(q);
  }
  if (here.empty())
    for (std::size_t q = 1; q < parts; ++q) {
      try {
        threads.emplace_back(one, q);
      } catch (...) {
        here.push_back(q);
      }
    }
  one(0);
  for (std::size_t q : here) one(q);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

std::size_t PartsFor(std::size_t n, std::size_t min_items) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t by_size = min_items == 0 ? 4 : n / min_items;
  return std::clamp<std::size_t>(std::min({by_size, cores, std::size_t(4)}), 1, 4);
}

}  // namespace vx
