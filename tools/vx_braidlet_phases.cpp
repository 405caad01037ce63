// Builds the braidlet files of a word index (the pairs, then the groups and their index) as
// the program's first two steps do, so that the program can open the result at once.
//
//   vx_braidlet_phases [--force] [--wait] <index base name or its .tokens file>
//
// Without --force it does nothing when the braidlet files are already complete. It holds the
// write lock of the braidlet files over both phases; when another run holds it, it stops with
// a message, or with --wait waits for it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/braidlet_base.h"
#include "framework/TagHandlingGeneral.h"
#include "framework/my_TagSwapLists.h"
#include "index/vocabroll_indexer.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"

namespace {

std::string index_base(std::string name) {
  std::filesystem::path p(name);
  if (p.extension() == ".tokens" || p.extension() == ".types") p.replace_extension();
  return p.string();
}

int usage() {
  std::fprintf(stderr, "usage: vx_braidlet_phases [--force] [--wait] <index base name or .tokens file>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false, wait = false;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--force") force = true;
    else if (a == "--wait") wait = true;
    else if (name.empty()) name = a;
    else return usage();
  }
  if (name.empty()) return usage();
  const std::string base = index_base(name);
  const std::string tokens = base + ".tokens";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(tokens, ec)) {
    std::fprintf(stderr, "vx_braidlet_phases: no word index %s\n", tokens.c_str());
    return 1;
  }

  vx::current_tool_var = vx::kToolBraidlet;
  vx::SetupTarnbufSharing();
  const vx::TTextsett_rec32 text_settings = vx::GetTextSettings();
  vx::TTagsToTranslateList translate(text_settings.lcid, text_settings.codepage);
  vx::TTextTagHandler tags(text_settings.lcid, text_settings.codepage);

  // Each step on a fresh holder, as the program runs each phase.
  auto make_holder = [&]() {
    auto h = std::make_unique<vx::T_WholeBraidletHolder>([] { return std::pair<int, int>(0, 0); }, [](int) {}, nullptr,
                                                         text_settings, vx::Global_stopLemmaMatchLoaded[2],
                                                         vx::Global_stopLemmaMatchLoaded[0], &tags, &translate);
    h->SetBasePairsFilename(tokens);
    if (!h->StartAnIndexHandler(tokens, vx::ifomReadOnly) || !h->IndexHandler || !h->IndexHandler->Ok() ||
        !h->IndexHandler->LoadedTheFiles())
      throw std::runtime_error("cannot open the word index " + base);
    return h;
  };

  // The pair files are opened by asking for their count; then their completeness can be read.
  std::string not_whole;  // why the files are not complete, from the last look
  auto complete = [&]() {
    std::error_code e;
    not_whole = base + ".base_pairs: missing";
    if (!std::filesystem::is_regular_file(base + ".base_pairs", e)) return false;
    auto h = make_holder();
    if (h->BasePairsCount() <= 0) return false;
    not_whole = h->BraidletFilesFault();
    return not_whole.empty();
  };

  try {
    if (!force && complete()) {
      std::printf("%s: the braidlet files are complete\n", base.c_str());
      return 0;
    }
    // Both phases under one lock: no other run's pairs come between them.
    const auto lock = vx::TBraidletWriteLock::Take(vx::BraidletNamesOf(base + ".base_pairs"), wait ? -1 : 0);
    vx::global_panic_state = 0;
    {
      auto h = make_holder();
      std::printf("building the word pairs of %s ...\n", base.c_str());
      std::fflush(stdout);
      if (!h->StartBuildingIndexPairs() || h->BasePairsCount() <= 0) {
        std::fprintf(stderr, "vx_braidlet_phases: no word pairs were built\n");
        return 1;
      }
    }
    {
      auto h = make_holder();
      std::printf("building the word groups ...\n");
      std::fflush(stdout);
      if (!h->BuildTheTriads() || !h->ConstructReferences()) {
        std::fprintf(stderr, "vx_braidlet_phases: the word groups could not be built\n");
        return 1;
      }
    }
    if (!complete()) {
      std::fprintf(stderr, "vx_braidlet_phases: the braidlet files are not complete (%s)\n", not_whole.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vx_braidlet_phases: %s\n", e.what());
    return 1;
  }
  std::printf("%s: done\n", base.c_str());
  return 0;
}
