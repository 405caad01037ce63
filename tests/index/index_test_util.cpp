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
    if (slash != std::string::npos) {
      k.flags = std::uint8_t(std::stoi(w.substr(slash + 1)));
      w = w.substr(0, slash);
    }
    k.word = w;
    t.push_back(k);
  }
  return t;
}

int BuildIndex(const std::string& base, const std::vector<Text>& texts, vx::TVXBaseHolder& holder) {
  using namespace vx;
  holder.SetUnicode(true);
  TIndexHandler h(&holder, nullptr, base, ifomCreateNew);
  if (!h.LoadedTheFiles()) throw std::runtime_error("cannot create index " + base);
  h.ConvertTokenTreeToUnicode();
  h.ReadyToStartComputing();
  int types = 0, overall = 0;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    h.SetRunningWordsAtFileStart(std::uint32_t(overall));
    int byte = 0;
    for (const Tok& k : texts[t]) {
      ++overall;
      if (!h.HandleAWord(types, Utf8ToUtf16(k.word), int(t) + 1, byte, overall, k.flags))
        throw std::runtime_error("word not added");
      byte += int(k.word.size()) + 1;
    }
    if (!texts[t].empty()) h.TokenFile()->MakeLastEntryEOT();
  }
  h.ProcessAfterWordHandling("built by the tests");
  return overall;
}

}  // namespace vxtest
