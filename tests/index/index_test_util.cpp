/*
 * Puts the program's settings in a per-process scratch folder and gives tests small indexes to
 * work on. A file-scope object sets the folder during static initialisation, and an exit handler
 * deletes it. An opened index owns its folder, holder and handler, so the handler can be replaced
 * without building again.
 */
#include "index/index_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "platform/vx_strings.h"

namespace vxtest {

void UseScratchSettings() {
  static bool done = false;
  if (done) return;
  done = true;
  auto dir = vxtest::ScratchFolder() / ("suite_home_index_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("VX_SUITE_HOME", dir.string().c_str(), 1);
  // Static so that the lambda without captures can reach it; constructed before the atexit call,
  // it outlives the handler.
  static std::string to_remove = dir.string();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(to_remove, ec);
  });
}

namespace {
struct Env {
  Env() { UseScratchSettings(); }
} g_env;
}  // namespace

TOpenedIndex::TOpenedIndex(const std::vector<Text>& texts) : base((dir.path() / "idx").string()) {
  BuildIndex(base, texts, holder);
  Open();
}

void TOpenedIndex::Open() {
  h = std::make_unique<vx::TIndexHandler>(&holder, nullptr, base, vx::ifomReadOnly);
  if (!h->LoadedTheFiles()) throw std::runtime_error("cannot open index " + base);
}

std::string BrownIndexBase() {
  const char* e = std::getenv("VX_BROWN_INDEX");
  if (!e || !*e || !std::filesystem::exists(std::string(e) + ".tokens")) return {};
  return e;
}

Text ParseText(const std::string& s) {
  Text t;
  std::istringstream in(s);
  std::string w;
  while (in >> w) {
    Tok k;
    auto slash = w.find('/');
    // "run/3" gives the word "run" with flags 3; std::stoi throws when no number follows the
    // slash.
    if (slash != std::string::npos) {
      k.flags = std::uint8_t(std::stoi(w.substr(slash + 1)));
      w = w.substr(0, slash);
    }
    k.word = w;
    t.push_back(k);
  }
  return t;
}

}  // namespace vxtest
