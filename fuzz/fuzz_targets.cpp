/*
 * Gives each fuzz target a seed maker and a runner, and finds them by name in one table at the
 * end. A file runner writes the input beside a small index, calls the program's own reader on it
 * and catches std::exception, so a reported error ends the run normally. The index and braidlet
 * set live in one fixture, built on first use and shared by later inputs. Index runners put the
 * sound file back after each input, braidlet runners restore the whole set before it. The word
 * list is passed as text in memory, and the datagrams go through the program's own window.
 */
#include "fuzz_targets.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/braidlet_base.h"
#include "engine_test_util.h"
#include "framework/chosenfilesbaseU_new.h"
#include "framework/my_TagSwapLists.h"
#include "framework/stats_unit.h"
#include "framework/vx_base_holder.h"
#include "index/index_stats_glue.h"
#include "index/section_starts.h"
#include "index/vocabroll_indexer.h"
#include "platform/suite_link.h"
#include "platform/vx_defs.h"
#include "platform/vx_lemmatiser.h"
#include "shell/LinguasNoSistemaU.h"
#include "shell/vendra_minimal.h"
#include "support/test_support.h"

namespace vxfuzz {

namespace {

namespace fs = std::filesystem;
using namespace vx;

// Replaces whatever stands under the name with exactly these bytes; a size of 0 leaves an empty
// file.
void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  // The old entry is removed first, since a phase could have left a folder there, which opening
  // for writing could not replace. The error code keeps a missing name from throwing.
  fs::remove_all(name, ec);
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The small index (two texts of 30 words) and its complete braidlet set, made once; the sound
// bytes of every file are kept, to put back before each input.
struct TFixture {
  vxtest::TempDir dir;
  std::string base = dir.file("corpus");
  // Keyed by extension with its dot. The seeds and put_back look up with at(), which throws for an
  // extension not listed in the constructor.
  std::map<std::string, Bytes> sound;

  // The order matters: the braidlet phases work over the index just built, and the bytes are read
  // only when both phases have succeeded. A throw here leaves the static in fixture() unmade, so
  // the next call tries again.
  TFixture() {
    vxtest::BuildIndex(base, vxtest::SmallCorpus());
    if (!vxtest::Phase0(base, 3) || !vxtest::Phase1(base)) throw std::runtime_error("no braidlet set to fuzz");
    for (const char* x : {".tokens", ".types", ".base_pairs", ".base_index", ".base_index_bl"})
      sound[x] = vxtest::ReadAll(base + x);
  }
  std::string file(const std::string& ext) const { return base + ext; }
  void put_back(const std::string& ext) {
    const Bytes& b = sound.at(ext);
    write_file(file(ext), b.data(), b.size());
  }
  // The braidlet set as it was, with nothing a phase left beside it.
  void put_back_braidlet_set() {
    // Removes entries with .base_ in the name whose last extension is not a kept one. So
    // corpus.base_pairs stays, while a name such as corpus.base_pairs.x has the extension .x and
    // goes.
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.find(".base_") != std::string::npos && !sound.count(e.path().extension().string()))
        fs::remove_all(e.path());
    }
    // The three files are rewritten even if they look untouched, because phase 1 of the previous
    // input may have replaced them.
    for (const char* x : {".base_pairs", ".base_index", ".base_index_bl"}) put_back(x);
  }
};

// Built at the first call and kept until the process ends. The word_list and datagram targets
// never call it, so they start without building an index.
TFixture& fixture() {
  static TFixture f;
  return f;
}

// ---- the index files ----

// Loads the index read-only and, when it loads, runs the word-pair pass over it.
void load_and_pass() {
  try {
    TVXBaseHolder holder;
    TIndexHandler h(&holder, nullptr, fixture().base, ifomReadOnly);
    h.Progress = TIndexProgressHooks{};
    // The pass needs a loaded index; a file the loader turns down ends the input here.
    if (!h.LoadedTheFiles()) return;
    auto& rel = h.IndexSettings.relation;
    // The limits are set low and the frequency ceiling at 100 percent, so that two texts of 30
    // words still give the pass pairs to work on.
    rel.span = 3;
    rel.both_sides = 1;
    rel.min_joint_freq = 1;
    rel.min_texts = 1;
    rel.max_base_freq_percent = 100;
    h.TokenIndexTree->MI_store_all_positions = true;
    // The callback drops its results: it is the walk over the damaged index that is being
    // exercised.
    h.ComputeMIAssociation([](TIndexHandler*, std::uint32_t, std::int32_t, TIndexCollocatesPairedRec&) {});
  } catch (const std::exception&) {
    // an error reported: the outcome wanted for a damaged file
  }
  // This global outlives the call, so a state set during the pass or before an exception would
  // otherwise carry over into the next input.
  global_panic_state = 0;
}

// Damages one file while the others stay sound. load_and_pass catches std::exception, so the
// put-back is still reached after a reported error.
void run_index_file(const char* ext, const std::uint8_t* data, std::size_t size) {
  TFixture& f = fixture();
  write_file(f.file(ext), data, size);
  load_and_pass();
  f.put_back(ext);
}

Bytes seed_tokens() { return fixture().sound.at(".tokens"); }
void run_tokens(const std::uint8_t* d, std::size_t n) { run_index_file(".tokens", d, n); }
Bytes seed_types() { return fixture().sound.at(".types"); }
void run_types(const std::uint8_t* d, std::size_t n) { run_index_file(".types", d, n); }

// A statistics file or a markup file is read on its own, as the index's loader reads it.
Bytes seed_stats() {
  // The list is built in memory and saved by the program's own writer, so the seed has the layout
  // the reader expects.
  TVXBaseHolder holder;
  TVXStatsList list(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
  for (int t = 1; t <= 2; ++t) {
    TOne_text_stats_rec rec{};
    rec.filename = "/texts/text" + std::to_string(t) + ".txt";
    // The three counts agree at 30 in each record, which makes 60 over the two, like the fixture's
    // two texts of 30 words.
    rec.tokens = rec.tokens_used.count = rec.running_words_in_list = 30;
    rec.types = 20;
    rec.folder_index = -1;
    list.Add(std::make_unique<TStatsEntry>(rec, &list, false));
  }
  // The seed has a name of its own, so making it does not disturb the file run_stats writes.
  const std::string name = fixture().file(".stats-seed");
  list.SaveToFile(name);
  Bytes b = vxtest::ReadAll(name);
  fs::remove(name);
  return b;
}
void run_stats(const std::uint8_t* d, std::size_t n) {
  const std::string name = fixture().file(".stats");
  write_file(name, d, n);
  try {
    TVXBaseHolder holder;
    auto list = NewIndexStatsList(&holder);
    // The totals are taken only from a list the reader accepted.
    if (StatsReadFromFile(list.get(), name)) StatsOverallTokens(list.get());
  } catch (const std::exception&) {
  }
}

Bytes seed_markup() {
  TSectionStartsList m;
  m.items = {{1, 0, 0, 0}, {1, 80, 14, 0}, {2, 0, 30, 0}};
  const std::string name = fixture().file(".markup-seed");
  m.SaveToFile(name);
  Bytes b = vxtest::ReadAll(name);
  fs::remove(name);
  return b;
}
void run_markup(const std::uint8_t* d, std::size_t n) {
  const std::string name = fixture().file(".markup");
  // The file stays after the run; the next input's write_file replaces it.
  write_file(name, d, n);
  try {
    TSectionStartsList m;
    m.ReadFromFile(name);
  } catch (const std::exception&) {
  }
}

// ---- the braidlet files ----

// Phase 2 over the set, as the window shows it: the main words, the detailed list of each of
// the first few and of two at once, the places of each list's first cluster; then phase 1.
void show_and_group() {
  // Shows first and groups second, each in its own try, so phase 1 still runs over the damaged set
  // when showing it throws.
  TFixture& f = fixture();
  try {
    auto h = vxtest::OpenHolder(f.base);
    if (h->BasePairsCount() > 0 && h->ReadyToShow()) {
      h->BuildMainWords();
      // At most six words are shown, which bounds the time per input however many words a damaged
      // file claims.
      const int words = std::min(h->MainWords->Count(), 6);
      for (int i = 0; i < words; ++i) {
        h->BuildDetailedClusterlist({i}, true);
        if (h->DetailedClusterList->Count() == 0) continue;
        const TStrAndClusterDetailsRec& r = h->DetailedClusterList->GetOne(0);
        const auto* places = r.data_list();
        if (places->Count() == 0) continue;
        TClusterInfoArray info;
        places->ClusterInfoAt(0, info);
        TKorvaneJumpTo jump;
        // Count() is not 0 here, so Count() - 1 is a valid place. With the cluster at 0 above,
        // both ends of the list are reached.
        places->GetPlaceAndFilePosition(places->Count() - 1, jump);
      }
      if (words >= 2) h->BuildDetailedClusterlist({0, 1}, true);
    }
  } catch (const std::exception&) {
  }
  // Cleared between the halves so that phase 1 does not start in a state left by the showing.
  global_panic_state = 0;
  try {
    vxtest::Phase1(f.base);
  } catch (const std::exception&) {
  }
  global_panic_state = 0;
}

void run_braidlet_file(const char* ext, const std::uint8_t* data, std::size_t size) {
  TFixture& f = fixture();
  // Restoring comes before the write, or it would overwrite the input. It is done at the start
  // because phase 1 may change the set at the end of each run.
  f.put_back_braidlet_set();
  write_file(f.file(ext), data, size);
  show_and_group();
}

Bytes seed_base_pairs() { return fixture().sound.at(".base_pairs"); }
void run_base_pairs(const std::uint8_t* d, std::size_t n) { run_braidlet_file(".base_pairs", d, n); }
Bytes seed_base_index() { return fixture().sound.at(".base_index"); }
void run_base_index(const std::uint8_t* d, std::size_t n) { run_braidlet_file(".base_index", d, n); }
Bytes seed_base_index_bl() { return fixture().sound.at(".base_index_bl"); }
void run_base_index_bl(const std::uint8_t* d, std::size_t n) { run_braidlet_file(".base_index_bl", d, n); }

// ---- the other stored files ----

Bytes seed_tag_swap() {
  TTagsToKeepList keep(0x0409, 1252);
  for (const char16_t* t : {u"<b>", u"</b>", u"<p>", u"</p>"}) keep.ParseUserFileItem(t);
  const std::string name = fixture().file(".tags-seed");
  keep.SaveToSwapFile(name);
  Bytes b = vxtest::ReadAll(name);
  fs::remove(name);
  return b;
}
void run_tag_swap(const std::uint8_t* d, std::size_t n) {
  const std::string name = fixture().file(".tags");
  write_file(name, d, n);
  try {
    TTagsToKeepList keep(0x0409, 1252);
    // The partner check runs only on a list that loaded; the second list then reads the same bytes
    // whatever the first load answered.
    if (keep.LoadFromSwapFile(name)) keep.CheckTagPartners();
    TTagsToTranslateList translate(0x0409, 1252);
    translate.LoadFromSwapFile(name);
  } catch (const std::exception&) {
  }
}

Bytes seed_word_list() {
  // One line of each kind: a comment, headwords with forms, a plain word and two patterns with
  // wildcards.
  const std::string t = "// forms\ngo -> goes, going, went, gone\nbe -> is, was\nthe\nw*rd\na?c\n";
  return Bytes(t.begin(), t.end());
}
void run_word_list(const std::uint8_t* d, std::size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(d), n);
  // The same text is read as each of the lists 0 to 3, with the last argument true for list 1
  // alone. Nothing is caught here, so an exception leaving the loader would end the process.
  for (int list = 0; list < 4; ++list)
    LoadedOneFromText(kToolBraidlet, text, "fuzzed.txt", list, nullptr, nullptr, 0x0409, list == 1);
}

Bytes seed_result_file() {
  const std::string name = fixture().file(".result-seed");
  T_WholeBraidletHolder h;
  h.SaveToFile(name, 300, 400, 96);
  // When the save makes no file, as an empty holder might, the seed is empty bytes rather than a
  // failed read.
  Bytes b = fs::exists(name) ? vxtest::ReadAll(name) : Bytes();
  fs::remove(name);
  return b;
}
void run_result_file(const std::uint8_t* d, std::size_t n) {
  const std::string name = fixture().file(".result");
  write_file(name, d, n);
  try {
    T_WholeBraidletHolder h;
    h.ReadWholeFromFile(name, kToolBraidlet);
  } catch (const std::exception&) {
  }
}

// A chosen-texts set file naming two texts (the index's own files), with a note.
Bytes seed_chosen_texts() {
  TVXFileDetails set(false, kToolBraidlet, nullptr);
  set.ToolAddAFile(fixture().file(".tokens"));
  set.ToolAddAFile(fixture().file(".types"));
  set.Notes().Add("a note");
  const std::string name = fixture().file(".chosen-seed");
  set.SaveAllChosenToFile(name);
  Bytes b = fs::exists(name) ? vxtest::ReadAll(name) : Bytes();
  fs::remove(name);
  return b;
}
void run_chosen_texts(const std::uint8_t* d, std::size_t n) {
  const std::string name = fixture().file(".chosen");
  write_file(name, d, n);
  try {
    TVXFileDetails set(false, kToolBraidlet, nullptr);
    set.ReadChosenFromFile(name);
  } catch (const std::exception&) {
  }
}

// A text-language file of two languages.
Bytes seed_languages() {
  TLinguaVendra l;
  for (const char16_t* name : {u"English", u"Welsh"}) {
    Tfixed_lang_details32 e{};
    SetFixedText16(e.name, 51, name, 50);
    e.win_codepage = 1252;
    l.AddALanguage(e);
  }
  const std::string name = fixture().file(".lng-seed");
  l.SavedToFile(name);
  Bytes b = fs::exists(name) ? vxtest::ReadAll(name) : Bytes();
  fs::remove(name);
  return b;
}
void run_languages(const std::uint8_t* d, std::size_t n) {
  const std::string name = fixture().file(".lng");
  write_file(name, d, n);
  try {
    TLinguaVendra l;
    l.LoadedFromFile(name);
  } catch (const std::exception&) {
  }
}

// ---- datagrams ----

// The input as datagrams, each a length byte (0..31) and that many bytes, sent to the
// program's own window and taken by its handler a few at a time (the socket's queue is short).
Bytes seed_datagram() {
  Bytes b;
  const auto add = [&](std::uint32_t msg, std::uint32_t w, std::uint64_t l) {
    std::uint8_t d[kSuiteMessageSize];
    EncodeSuiteMessage({msg, w, l}, d);
    // run_datagram takes this byte modulo 32, so a message comes back whole only while
    // kSuiteMessageSize is below 32.
    b.push_back(kSuiteMessageSize);
    b.insert(b.end(), d, d + kSuiteMessageSize);
  };
  add(kMsgCommand, MakeCommandWord(0, kToolController), 1);
  add(kMsgWizardPhase, 0, 2);
  add(kMsgAnnounce, 3, 0);
  return b;
}
void run_datagram(const std::uint8_t* d, std::size_t n) {
  // The window is made once per process and reused; if that fails, each input returns at once.
  static const bool open = CreateOwnWindow();
  if (!open) return;
  const auto handle = [] {
    ProcessOwnWindowMessages([](const TSuiteMessage& m) {
      TDecodedMessage decoded;
      HandleControllerCommand(m, decoded);
    });
  };
  int queued = 0;
  for (std::size_t at = 0; at < n;) {
    // A byte of 40 gives a length of 8. The length is also cut to what is left: with n = 5, at = 0
    // and a byte of 9 it is 4. A length of 0 posts an empty datagram, and at still moves on by 1.
    const std::size_t len = std::min<std::size_t>(d[at] % 32, n - at - 1);
    PostSuiteBytes(global_own_HWnd, d + at + 1, len);
    at += 1 + len;
    // Ten datagrams are handled after the fourth and the eighth, and the last two by the call
    // after the loop.
    if (++queued % 4 == 0) handle();
  }
  handle();
  global_panic_state = 0;
}

const TFuzzTarget kTargets[] = {
    {"tokens", seed_tokens, run_tokens},
    {"types", seed_types, run_types},
    {"stats", seed_stats, run_stats},
    {"markup", seed_markup, run_markup},
    {"base_pairs", seed_base_pairs, run_base_pairs},
    {"base_index", seed_base_index, run_base_index},
    {"base_index_bl", seed_base_index_bl, run_base_index_bl},
    {"tag_swap", seed_tag_swap, run_tag_swap},
    {"word_list", seed_word_list, run_word_list},
    {"result_file", seed_result_file, run_result_file},
    {"chosen_texts", seed_chosen_texts, run_chosen_texts},
    {"languages", seed_languages, run_languages},
    {"datagram", seed_datagram, run_datagram},
};

}  // namespace

// Compares characters, not pointers. The result points into the static table, so it stays valid
// for the whole process.
const TFuzzTarget* FindTarget(const std::string& name) {
  for (const TFuzzTarget& t : kTargets)
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace vxfuzz
