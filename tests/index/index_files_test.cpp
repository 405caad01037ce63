// Index streams, building an index and reading it back, and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>

#include "framework/stats_unit.h"
#include "index/index_test_util.h"
#include "platform/tarnbuf.h"
#include "platform/vx_strings.h"

#include <algorithm>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "index/section_starts.h"

using namespace vx;
using vxtest::ParseText;

namespace {

// Copies the bytes because fields such as the count at 57 are not aligned for a direct read. The
// caller must make sure that off + 4 lies within b.
std::uint32_t u32at(const std::vector<std::uint8_t>& b, std::size_t off) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
std::int32_t i32at(const std::vector<std::uint8_t>& b, std::size_t off) { return std::int32_t(u32at(b, off)); }

// Records of 16 bytes follow a 61-byte header, so token 2 starts at 93. The index is not checked
// against the size of b.
TTokensFileRec token_at(const std::vector<std::uint8_t>& b, int i) {
  TTokensFileRec r;
  std::memcpy(&r, b.data() + 61 + 16 * i, 16);
  return r;
}

}  // namespace

TEST(IndexStreams, EmptyHeaderLayoutAndForeignHeader) {
  vxtest::TempDir dir;
  std::string name = dir.file("x.tokens");
  {
    // The inner block closes the stream before the file is read back as raw bytes.
    TTokenFileStream f(nullptr, name, kIndexModeCreate);
    EXPECT_TRUE(f.WriteNEntries(0));
  }
  auto b = vxtest::ReadAll(name);
  ASSERT_EQ(b.size(), 61u);
  EXPECT_EQ(u32at(b, 0), CurrentSignature(current_tool_var));
  EXPECT_EQ(u32at(b, 4), 0u);
  EXPECT_EQ(i32at(b, 8), 1);
  EXPECT_EQ(i32at(b, 12), -1);
  // Byte 16 holds the length of the list signature, while the entry count has its fixed place at
  // 57.
  EXPECT_EQ(b[16], list_signature32(kListWordIndex).size());
  EXPECT_EQ(i32at(b, 57), 0);
  {
    TTokenFileStream f(nullptr, name, kIndexModeRead);
    EXPECT_EQ(f.ReadNEntries(), 0);
    EXPECT_EQ(f.CheckSaveWidth(), -1);
  }
  b[0] ^= 1;  // foreign signature
  vxtest::WriteAll(name, b);
  TTokenFileStream f(nullptr, name, kIndexModeRead);
  // A signature that doesn't match gives -1, which keeps a foreign file apart from an empty one
  // with a count of 0.
  EXPECT_EQ(f.ReadNEntries(), -1);
  EXPECT_EQ(f.fcheck.bytes[0], b[0]);  // the block read stays
  // Compared as signed numbers, 0xFFFFFFFF would be -1 and come before 1.
  EXPECT_EQ(CompareCardinals(0xFFFFFFFFu, 1), 1);
}

TEST(IndexStreams, TokenRecordsWindowsAndEndOfText) {
  vxtest::TempDir dir;
  std::string name = dir.file("x.tokens");
  TTokenFileStream f(nullptr, name, kIndexModeCreate);
  f.WriteNEntries(3);
  // The flags sit above the type number from bit 28 up, so the first value is type 57 with flag 1.
  for (std::uint32_t t : {57u | (1u << 28), 3u, 4u | (1u << 28)}) {
    TTokensFileRec r{t, -1, 1, 0};
    EXPECT_TRUE(f.WriteAtEnd(r));
  }
  f.fTokenEntries = 3;
  EXPECT_TRUE(f.MakeLastEntryEOT());
  TTokensFileRec r{};
  f.ReadTokenRec(2, r);
  // Combining the old flag with the new one would give 9 here; the end mark has to replace it.
  EXPECT_EQ(r.word_type_number, 4u | (8u << 28));  // flags 1 replaced by exactly 8
  // The unmarked read strips the flags, so 57 comes back without its bit 28.
  f.ReadUnmarkedTextOrderRec(0, r);
  EXPECT_EQ(r.word_type_number, 57u);
  TTokensFileRecArray w{};
  // The second argument is a count: tokens 1 and 2 land in slots 0 and 1, and slot 2 is filled
  // with the blank value.
  EXPECT_TRUE(f.ReadSeveralTextOrderRecs(1, 2, w));
  EXPECT_EQ(w[0].word_type_number, 3u);
  EXPECT_EQ(w[2].word_type_number, 0xFFFFFFFFu);
  // Of tokens 2, 3 and 4 only the first exists. The answer is false, and the slots without a token
  // are blanked, so nothing is left over from the read before.
  EXPECT_FALSE(f.ReadSeveralTextOrderRecs(2, 3, w));  // beyond the end
  EXPECT_EQ(w[1].word_type_number, 0xFFFFFFFFu);
  EXPECT_EQ(w[1].next_known_token, -1);
  // Mapped records must answer as the stream reads did, with the end mark already written to the
  // last record.
  f.MapRecords();
  EXPECT_TRUE(f.Mapped());
  EXPECT_TRUE(f.ReadSeveralTextOrderRecs(0, 3, w));
  EXPECT_EQ(w[2].word_type_number, 4u | (8u << 28));
  EXPECT_FALSE(f.ReadSeveralTextOrderRecs(1, 3, w));
  EXPECT_THROW(f.ReadTokenRec(-1, r), EStreamError);
}

// Three texts of 6, 5 and 2 words give 13 tokens and 8 types. A number after a slash is the
// token's flag, and later expectations in these tests are counted from this wording.
class BuiltIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    base = dir.file("corpus");
    texts = {ParseText("the cat sat/1 on the mat/2"), ParseText("a cat/2 and a dog"), ParseText("the the")};
    tokens = vxtest::BuildIndex(base, texts, holder);
  }
  vxtest::TempDir dir;
  std::string base;
  std::vector<vxtest::Text> texts;
  int tokens = 0;
  // Handlers keep working with this holder by pointer; being a fixture member, it outlives those
  // declared inside a test.
  TVXBaseHolder holder;
};

TEST_F(BuiltIndex, ReadsBackFrequenciesTextsChainsAndFeatures) {
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  // Must be set before loading, which filters by it: a minimum of 2 would drop the five words that
  // occur once.
  h.IndexSettings.min_freq_at_load = 1;
  ASSERT_TRUE(h.LoadedTheFiles());
  EXPECT_EQ(h.CurrentTokenIndexSize(), tokens);
  EXPECT_EQ(h.TotalTokensInIndex, tokens);
  EXPECT_EQ(h.overall_index_types, 8);
  EXPECT_TRUE(holder.Unicode());

  // Independent count of the words.
  std::map<std::string, std::pair<int, std::set<int>>> expect;
  // The index in this list equals the token number in the file, since texts are written one after
  // another.
  std::vector<std::pair<std::string, int>> flat;  // word, text
  for (std::size_t t = 0; t < texts.size(); ++t)
    for (auto& k : texts[t]) {
      expect[k.word].first++;
      // A set counts a text once however often the word occurs there: "the" has 4 tokens but only
      // 2 texts.
      expect[k.word].second.insert(int(t) + 1);
      flat.push_back({k.word, int(t) + 1});
    }
  auto tokens_file = vxtest::ReadAll(base + ".tokens");
  for (std::uint32_t type = 0; type < 8; ++type) {
    TIndexTypeRec* r = h.PointerFromWordType(type);
    ASSERT_NE(r, nullptr);
    std::string w = h.WidestringFromPointer(r->w);
    EXPECT_EQ(r->freq, expect[w].first) << w;
    EXPECT_EQ(r->n_texts, int(expect[w].second.size())) << w;
    // The chain from the first token visits every token of the type in text order.
    std::vector<int> chain;
    // For "the" the links run 0, 4, 11, 12 and stop at -1. Links cross text boundaries.
    for (int p = r->first_token_place; p >= 0; p = token_at(tokens_file, p).next_known_token) chain.push_back(p);
    std::vector<int> want;
    for (std::size_t i = 0; i < flat.size(); ++i)
      if (flat[i].first == w) want.push_back(int(i));
    EXPECT_EQ(chain, want) << w;
    EXPECT_EQ(r->last_token_place, want.back());
  }
  // Types are numbered in order of first appearance; features as given, text ends 8.
  EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(0)), "the");
  EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(5)), "a");
  std::size_t i = 0;
  for (std::size_t t = 0; t < texts.size(); ++t)
    for (std::size_t k = 0; k < texts[t].size(); ++k, ++i) {
      TTokensFileRec rec = h.IndexTokenRecFromN(int(i));
      // The end of a text overrides a given flag: "mat/2" closes the first text and reads back as
      // 8, while "cat/2" keeps its 2.
      std::uint32_t want = k + 1 == texts[t].size() ? 8u : texts[t][k].flags;
      EXPECT_EQ(TypeRecFeatures(rec.word_type_number), want) << i;
      EXPECT_EQ(rec.file_number, int(t) + 1);
      EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(TypeRecWithoutTextMarker(rec.word_type_number))),
                texts[t][k].word);
    }
  EXPECT_EQ(h.WordNumberFromWord("dog"), 7u);
  // The three lookups fail quietly, each in its own way: an unknown word gives all ones, an
  // unknown type number a null pointer, and a null word an empty string.
  EXPECT_EQ(h.WordNumberFromWord("zebra"), 0xFFFFFFFFu);
  EXPECT_EQ(h.PointerFromWordType(99), nullptr);
  EXPECT_EQ(h.WidestringFromPointer(nullptr), "");
}

TEST_F(BuiltIndex, SavedFilesHaveTheStoredLayout) {
  auto tk = vxtest::ReadAll(base + ".tokens");
  // For 13 tokens the records end at 269, and a settings block of 3352 bytes closes the file at
  // 3621.
  ASSERT_EQ(tk.size(), 61u + 16u * std::size_t(tokens) + 3352u);
  EXPECT_EQ(i32at(tk, 57), tokens);
  EXPECT_LT(i32at(tk, 61 + 16 * tokens), 0);  // -(v) - 1
  // Offsets into the settings are counted from the end of the records, so they move with the token
  // count.
  EXPECT_GE(i32at(tk, 61 + 16 * tokens + 3288), 1);
  auto ty = vxtest::ReadAll(base + ".types");
  int n = i32at(ty, 57);
  ASSERT_EQ(n, 8);
  int prev = 0;
  for (int k = 0; k < n; ++k) {
    // A table of 4-byte positions follows the header, one for each type in number order. In the
    // record it points to, the type number is at 8 and twelve spare bytes run from 24 to 35.
    int pos = i32at(ty, 61 + 4 * k);
    EXPECT_GT(pos, prev);
    prev = pos;
    EXPECT_EQ(u32at(ty, std::size_t(pos) + 8), std::uint32_t(k));
    for (int s = 24; s < 36; ++s) EXPECT_EQ(ty[std::size_t(pos + s)], 0xFF);
  }
}

TEST_F(BuiltIndex, MinimumFrequencyAtLoadDropsTypesButCountsTokens) {
  TVocabroll_index_settings_rec shared{};
  GetVocabrollIndexSettings(shared);
  auto saved = shared;
  shared.min_freq_at_load = 2;
  SetVocabrollIndexSettings(shared);
  // The stored copy holds 0 at offset 3292 only when asked; make it so.
  auto tk = vxtest::ReadAll(base + ".tokens");
  std::int32_t zero = 0;
  std::memcpy(tk.data() + 61 + 16 * tokens + 3292, &zero, 4);
  vxtest::WriteAll(base + ".tokens", tk);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  // With 0 stored in the file, the load falls back on the shared value of 2.
  EXPECT_EQ(h.IndexSettings.min_freq_at_load, 2);
  EXPECT_EQ(h.TypeIndexTree->counter, 3);  // the (4), cat (2), a (2)
  EXPECT_GE(h.least_frequent_entry_showing, 2);
  // The three types kept cover 4 + 2 + 2 = 8 tokens, but the total still counts the 13 in the
  // index, so shares of the corpus don't shift with the filter.
  EXPECT_EQ(h.TypeIndexTree->fTotal_tokens, tokens);
  // The shared settings outlive this test, so the old ones are put back for the tests after it.
  SetVocabrollIndexSettings(saved);
}

// Opening an index hands its stored settings on to the shared ones, unless the caller opens it
// as a step of its own work.
TEST_F(BuiltIndex, StoredSettingsHandedOnUnlessAsked) {
  const TVocabroll_index_settings_rec saved = GetVocabrollIndexSettings();
  auto tk = vxtest::ReadAll(base + ".tokens");
  std::int32_t stored_span = 0;
  std::memcpy(&stored_span, tk.data() + 61 + 16 * tokens + 3048, 4);
  TVocabroll_index_settings_rec user = saved;
  // Made to differ from the stored span, or the two outcomes below could not be told apart.
  user.relation.span = stored_span + 2;
  for (const bool hand_on : {false, true}) {
    SetVocabrollIndexSettings(user);
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    h.HandStoredSettingsOn = hand_on;
    ASSERT_TRUE(h.LoadedTheFiles());
    // The handler takes the stored span in both rounds; the switch decides only whether the shared
    // settings follow.
    EXPECT_EQ(h.IndexSettings.relation.span, stored_span);
    EXPECT_EQ(GetVocabrollIndexSettings().relation.span, hand_on ? stored_span : user.relation.span);
  }
  SetVocabrollIndexSettings(saved);
}

// Seed words are put into the token tree beforehand. One that really occurs in a text must be
// numbered like other words, here 2, while the unused seeds add nothing to the 3 types.
TEST(IndexBuilding, ThreeWordsLinkAndSeedWordBecomesAType) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  std::string base = dir.file("s");
  vxtest::BuildIndex(base, {ParseText("a b a M_8z")}, holder);
  auto tk = vxtest::ReadAll(base + ".tokens");
  // "a" stands at tokens 0 and 2, so the first links to the second and the second ends the chain,
  // as does the lone "b".
  EXPECT_EQ(token_at(tk, 0).next_known_token, 2);
  EXPECT_EQ(token_at(tk, 2).next_known_token, -1);
  EXPECT_EQ(token_at(tk, 1).next_known_token, -1);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  h.IndexSettings.min_freq_at_load = 1;
  ASSERT_TRUE(h.LoadedTheFiles());
  TIndexTypeRec* a = h.PointerFromWordType(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(h.WidestringFromPointer(a->w), "a");
  EXPECT_EQ(a->freq, 2);
  EXPECT_EQ(a->n_texts, 1);
  EXPECT_EQ(a->first_token_place, 0);
  EXPECT_EQ(a->last_token_place, 2);
  EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(2)), "M_8z");
  EXPECT_EQ(h.overall_index_types, 3);
}

// ---- damaged and foreign input --------------------------------------------------------------

namespace {

std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::string& base) {
  std::map<std::string, std::vector<std::uint8_t>> m;
  // A file that doesn't exist gets no entry, so comparing two snapshots also shows an index file
  // that was created or removed in between.
  for (const char* x : {".types", ".tokens", ".stats", ".markup"})
    if (std::filesystem::exists(base + x)) m[x] = vxtest::ReadAll(base + x);
  return m;
}

// Opens read-only; answers "" when it opens, else the error text (exception or message box).
std::string open_error(const std::string& base, TVXBaseHolder& holder) {
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  std::string shown;
  // Captures the text a user would see, so failures told by message box and by exception can be
  // checked alike.
  h.Progress.message_box = [&](const std::string& text, const std::string&) { shown = text; };
  try {
    if (h.LoadedTheFiles()) return "";
    // A silent failure still gives some text, because an empty answer means that the index opened.
    return shown.empty() ? "false without a message" : shown;
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

// Running out of memory while the index opens is told as that, not as a damaged index.
TEST_F(BuiltIndex, OutOfMemoryWhileOpeningGoesOnAsItIs) {
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  // This callback runs while the files load, so the exception starts inside the load's own error
  // handling.
  h.OnTextSettingsLoaded = [](const TTextsett_rec32&) { throw std::bad_alloc(); };
  EXPECT_THROW(h.LoadedTheFiles(), std::bad_alloc);
}

TEST_F(BuiltIndex, DamagedFilesGiveAnErrorNamingTheFileAndWriteNothing) {
  auto good = snapshot(base);
  struct Case {
    const char* name;
    const char* ext;  // the file spoilt and named
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  // The settings start right after the last token record: 61 + 16 * 13 = 269.
  const std::size_t settings = 61 + 16 * std::size_t(tokens);
  std::vector<Case> cases = {
      {"zero-length types", ".types", [](auto& b) { b.clear(); }},
      {"zero-length tokens", ".tokens", [](auto& b) { b.clear(); }},
      {"foreign types", ".types", [](auto& b) { b[0] ^= 0x55; }},
      {"foreign tokens", ".tokens", [](auto& b) { b[20] ^= 0x55; }},
      {"tokens cut in the records", ".tokens", [&](auto& b) { b.resize(61 + 16 * 3); }},
      {"tokens cut in the settings", ".tokens", [&](auto& b) { b.resize(settings + 100); }},
      {"token count that lies", ".tokens",
       [&](auto& b) {
         // At 16 bytes a record this count asks for 2^34 bytes, more than 32-bit arithmetic can
         // hold, so it has to be checked against the file size without wrapping.
         std::int32_t n = 1 << 30;
         std::memcpy(b.data() + 57, &n, 4);
       }},
      {"absurd span", ".tokens",
       [&](auto& b) {
         std::int32_t s = 1 << 30;
         std::memcpy(b.data() + settings + 3048, &s, 4);
       }},
      {"negative span", ".tokens",
       [&](auto& b) {
         std::int32_t s = -5;
         std::memcpy(b.data() + settings + 3048, &s, 4);
       }},
      {"types cut in a record", ".types", [](auto& b) { b.resize(61 + 4 * 8 + 20); }},
      {"type offset outside", ".types",
       [](auto& b) {
         std::int32_t p = 1 << 30;
         std::memcpy(b.data() + 61 + 4 * 3, &p, 4);
       }},
      {"type count that lies", ".types",
       [](auto& b) {
         // The position table alone would need 4 * 2^29 = 2^31 bytes, one more than a signed
         // 32-bit size can hold.
         std::int32_t n = 1 << 29;
         std::memcpy(b.data() + 57, &n, 4);
       }},
      {"wrong type number", ".types",
       [](auto& b) {
         // Follows the position table to the record of type 5 and turns its number into 4, so
         // record and table disagree.
         std::int32_t pos;
         std::memcpy(&pos, b.data() + 61 + 4 * 5, 4);
         b[std::size_t(pos) + 8] ^= 1;
       }},
      {"zero-length stats", ".stats", [](auto& b) { b.clear(); }},
      {"foreign stats", ".stats", [](auto& b) { b.assign(80, 'x'); }},
      // The records where the count does not put them: the settings and the last record are
      // read from the wrong place.
      {"8 bytes among the token records", ".tokens",
       [](auto& b) { b.insert(b.begin() + 61 + 16 * 4, 8, std::uint8_t(0)); }},
      {"a word running into the next type record", ".types",
       [](auto& b) {
         // The word length is at 36 in the record and counts two-byte units, so one more takes in
         // the first two bytes of the next record.
         std::int32_t pos;
         std::memcpy(&pos, b.data() + 61 + 4 * 2, 4);
         ++b[std::size_t(pos) + 36];  // one unit more than the word has
       }},
      {"type records out of order", ".types",
       [](auto& b) {
         // Both positions still point at well-formed records; only their order and the numbers
         // found there give the swap away.
         std::int32_t p2, p3;
         std::memcpy(&p2, b.data() + 61 + 4 * 2, 4);
         std::memcpy(&p3, b.data() + 61 + 4 * 3, 4);
         std::memcpy(b.data() + 61 + 4 * 2, &p3, 4);
         std::memcpy(b.data() + 61 + 4 * 3, &p2, 4);
       }},
      {"one-byte markup", ".markup", [](auto& b) { b.resize(1); }},
      {"markup count past its records", ".markup", [](auto& b) { ++b[57]; }},
  };
  // The fixture has no statistics list or markup of its own: give it those the loader reads.
  {
    TVXStatsList s(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
    ASSERT_TRUE(s.SaveToFile(base + ".stats"));
    TSectionStartsList m;
    // Two entries make the count byte 2; the case that raises it to 3 then claims one record more
    // than the file has.
    m.items = {{1, 0, 0, 0}, {2, 0, 6, 0}};
    ASSERT_TRUE(m.SaveToFile(base + ".markup"));
  }
  // Taken again now that the statistics and markup files exist, since the cases spoil and restore
  // those too.
  good = snapshot(base);
  // The unspoilt files must open first, or the errors below could come from something other than
  // the damage.
  ASSERT_EQ(open_error(base, holder), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so the good bytes stay at hand for restoring the file.
    auto bytes = good[c.ext];
    c.spoil(bytes);
    vxtest::WriteAll(base + c.ext, bytes);
    // Taken after the damage is written: the comparison below shows that a failed open leaves the
    // files as it found them.
    auto before = snapshot(base);
    std::string err = open_error(base, holder);
    EXPECT_NE(err.find(base + c.ext), std::string::npos) << err;
    EXPECT_TRUE(snapshot(base) == before);
    vxtest::WriteAll(base + c.ext, good[c.ext]);
  }
  // Opens once more with the same holder, which shows that the files were restored and that the
  // failed loads left nothing behind in it to disturb a later one.
  ASSERT_EQ(open_error(base, holder), "");
}

// A named pipe, a device or a folder in the place of any of the index files is refused at
// once, naming the file: the load neither waits on a pipe nor reads a device without end.
TEST_F(BuiltIndex, FilesThatAreNotRegularAreRefusedWithoutWaiting) {
  namespace fs = std::filesystem;
  {
    TVXStatsList s(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
    ASSERT_TRUE(s.SaveToFile(base + ".stats"));
    TSectionStartsList m;
    ASSERT_TRUE(m.SaveToFile(base + ".markup"));
  }
  // The four files all exist by now, so each can be replaced in turn and put back from here.
  const auto good = snapshot(base);
  ASSERT_EQ(open_error(base, holder), "");
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> kinds = {
      {"a named pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }},
      {"a folder", [](const std::string& f) { fs::create_directory(f); }},
  };
  for (const char* ext : {".types", ".tokens", ".stats", ".markup"})
    for (const auto& [kind, make] : kinds) {
      SCOPED_TRACE(std::string(kind) + " as " + ext);
      // The name must be free first: a pipe, link or folder can't be made over an existing file.
      fs::remove(base + ext);
      make(base + ext);
      ::alarm(60);  // a load that waits ends the test program
      // Opening a pipe that has no writer normally blocks, and /dev/zero has no end, so the kind
      // of file must be found out before reading starts.
      const std::string err = open_error(base, holder);
      ::alarm(0);
      EXPECT_NE(err.find(base + ext), std::string::npos) << err;
      // Removes the link itself and not its target. Without this step the good bytes would be
      // written into the device or the pipe.
      fs::remove(base + ext);
      vxtest::WriteAll(base + ext, good.at(ext));
    }
  ASSERT_EQ(open_error(base, holder), "");
}

// Token records whose numbers or links the type file does not bear out fail the word-pair pass
// with an error naming the token file (and nothing is freed twice on the way out).
TEST_F(BuiltIndex, DamagedTokenRecordsFailThePassNamingTheTokenFile) {
  // Tokens: 0 the, 1 cat, 2 sat, 3 on, 4 the, 5 mat | 6 a, 7 cat, 8 and, 9 a, 10 dog | 11 the, 12 the.
  const auto pass_error = [&](long long& pairs) -> std::string {
    // Reset on each call, so the count belongs to this run alone.
    pairs = 0;
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    h.IndexSettings.min_freq_at_load = 1;
    try {
      // This text names no file, so a load that merely answers false can't pass for the expected
      // error.
      if (!h.LoadedTheFiles()) return "not loaded";
      // Changed after the load, because loading replaces these with the stored settings. The
      // limits are set low so that this tiny corpus yields pairs at all.
      auto& rel = h.IndexSettings.relation;
      rel.span = 3;
      rel.both_sides = 1;
      rel.min_joint_freq = 1;
      rel.min_texts = 1;
      rel.max_base_freq_percent = 100;
      h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t, std::int32_t, TIndexCollocatesPairedRec&) { ++pairs; });
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  const auto good = vxtest::ReadAll(base + ".tokens");
  long long pairs = 0;
  ASSERT_EQ(pass_error(pairs), "");
  // A pass that finds no pairs would prove little about the links, so the intact index has to give
  // some.
  ASSERT_GT(pairs, 0);
  // The link to the next token of the same word is at offset 4 of a record, after the flags and
  // type number.
  const auto set_field = [](std::vector<std::uint8_t>& b, int token, int at, std::int32_t v) {
    std::memcpy(b.data() + 61 + 16 * token + at, &v, 4);
  };
  // In the intact file, token 1 (cat) links to 7 and token 4 (the) to 11. Sending 4 back to 0
  // makes a loop 0, 4, 0, and 8 is a token of "and". Since -1 ends a chain, -7 is no valid link
  // either.
  const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>> cases = {
      {"a type number the type file does not hold", [](auto& b) { b[61 + 16 * 3 + 2] ^= 0x10; }},
      {"a link past the token count", [&](auto& b) { set_field(b, 1, 4, 99); }},
      {"a link back", [&](auto& b) { set_field(b, 4, 4, 0); }},
      {"a link to another word's token", [&](auto& b) { set_field(b, 1, 4, 8); }},
      {"a link below -1", [&](auto& b) { set_field(b, 7, 4, -7); }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    auto b = good;
    spoil(b);
    vxtest::WriteAll(base + ".tokens", b);
    const std::string err = pass_error(pairs);
    EXPECT_NE(err.find(base + ".tokens"), std::string::npos) << err;
  }
  vxtest::WriteAll(base + ".tokens", good);
  ASSERT_EQ(pass_error(pairs), "");
}

TEST_F(BuiltIndex, OpensFromReadOnlyFilesAndTypesWithoutTokensNamesBoth) {
  namespace fs = std::filesystem;
  for (const char* x : {".types", ".tokens"})
    fs::permissions(base + x, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  // Where the modes are ignored, the files would open for writing anyway and the check would show
  // nothing.
  if (::access((base + ".tokens").c_str(), W_OK) != 0) {  // not running with rights that ignore modes
    EXPECT_EQ(open_error(base, holder), "");
  }
  for (const char* x : {".types", ".tokens"})
    fs::permissions(base + x, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  fs::remove(base + ".tokens");
  std::string err = open_error(base, holder);
  // The type file is present and the token file gone; the message has to name both, so a user can
  // see which pair is incomplete.
  EXPECT_NE(err.find(base + ".types"), std::string::npos) << err;
  EXPECT_NE(err.find(base + ".tokens"), std::string::npos) << err;
}

TEST(IndexTrees, SeededTokenTreeSavesNoTypeAndCountsNineteenDudSeeds) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  const std::string base = dir.file("empty");
  TIndexHandler h(&holder, nullptr, base, ifomCreateNew);
  ASSERT_TRUE(h.LoadedTheFiles());
  // The steps go in a fixed order: load, convert the tree, get ready, then handle words and save.
  // No word is handled here, which leaves the seeds alone in the tree.
  h.ConvertTokenTreeToUnicode();
  EXPECT_EQ(h.TokenIndexTree->counter, 19);
  h.ConvertTokenTreeToUnicode();  // a second call converts nothing
  EXPECT_EQ(h.TokenIndexTree->counter, 19);
  ASSERT_TRUE(h.ReadyToStartComputing());
  ASSERT_TRUE(h.ProcessAfterWordHandling(""));
  // Not one seed occurred in a text, so the 19 are counted as unused and the type file is written
  // with a count of 0.
  EXPECT_EQ(h.DudSeeds, 19);
  auto ty = vxtest::ReadAll(base + ".types");
  EXPECT_EQ(i32at(ty, 57), 0);
  EXPECT_EQ(CompareCardinals(0x80000001u, 1u), 1);
  TIndexTypeRec a{}, b{};
  // As a signed number this would be negative and sort before 1; type numbers compare as unsigned.
  a.word_type_num = 0x80000001u;
  b.word_type_num = 1;
  EXPECT_EQ(TTypeIndexTree::CompareWordTypeNumbers(&a, &b), 1);
}

TEST(IndexBuilding, AddingTextsToAnIndexContinuesItsTypesAndChains) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  const std::string base = dir.file("grow");
  vxtest::BuildIndex(base, {ParseText("x y x")}, holder);
  {
    TIndexHandler h(&holder, nullptr, base, ifomAddTo);
    ASSERT_TRUE(h.LoadedTheFiles());
    ASSERT_TRUE(h.ReadyToStartComputing());
    // The index already holds tokens 0 to 2, so the new text starts after three running words.
    h.SetRunningWordsAtFileStart(3);
    // Raised before each call, the running number goes 4, 5, 6 for the tokens at places 3, 4 and
    // 5.
    int types = 0, overall = 3;
    for (const char* w : {"y", "z", "x"}) ASSERT_TRUE(h.HandleAWord(types, Utf8ToUtf16(w), 2, 0, ++overall, 0));
    // Marks the last token as the end of its text before the index is saved.
    h.TokenFile()->MakeLastEntryEOT();
    ASSERT_TRUE(h.ProcessAfterWordHandling("more"));
  }
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  EXPECT_EQ(h.CurrentTokenIndexSize(), 6);
  EXPECT_EQ(h.overall_index_types, 3);
  // "x" stands at 0 and 2 in the first build and at 5 in the second: three tokens, two texts. It
  // keeps type 0, and the new word "z" takes the next free number, 2.
  TIndexTypeRec* x = h.PointerFromWordType(0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->freq, 3);
  EXPECT_EQ(x->n_texts, 2);
  EXPECT_EQ(x->last_token_place, 5);
  auto tk = vxtest::ReadAll(base + ".tokens");
  EXPECT_EQ(token_at(tk, 2).next_known_token, 5);  // linked across the two builds
  EXPECT_EQ(token_at(tk, 1).next_known_token, 3);
  EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(2)), "z");
  EXPECT_NE(std::find(h.TypeFile()->fNotes.begin(), h.TypeFile()->fNotes.end(), ResStr("_VXAddingToIndex")),
            h.TypeFile()->fNotes.end());
}

TEST(IndexBuilding, AFailedTokenWriteFailsTheBuild) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  const std::string base = dir.file("nowrite");
  TIndexHandler h(&holder, nullptr, base, ifomCreateNew);
  ASSERT_TRUE(h.LoadedTheFiles());
  h.ConvertTokenTreeToUnicode();
  h.ReadyToStartComputing();
  // The token file becomes one that refuses every write.
  h.fTokenFileStream = std::make_unique<TTokenFileStream>(&holder, base + ".tokens", kIndexModeRead);
  int types = 0;
  h.SetRunningWordsAtFileStart(0);
  // The results are ignored on purpose: the lost writes have to come to light when the index is
  // saved.
  for (int i = 1; i <= 3; ++i) h.HandleAWord(types, u"word", 1, 0, i, 0);
  try {
    h.ProcessAfterWordHandling("");
    FAIL() << "the save succeeded";
  } catch (const EIndexError& e) {
    EXPECT_EQ(std::string(e.what()), Format(ResStr("_VXFailedToSaveX"), {ResStr("_VXIndex")}));
  }
}

TEST(TypeFile, OneRecordAndOldTwentyFourByteRecords) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  const std::string base = dir.file("one");
  vxtest::BuildIndex(base, {ParseText("solo solo solo")}, holder);
  {
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    ASSERT_TRUE(h.LoadedTheFiles());
    ASSERT_EQ(h.overall_index_types, 1);
    EXPECT_EQ(h.PointerFromWordType(0)->freq, 3);
    EXPECT_EQ(h.TypeFile()->fNotes.IndexOf("built by the tests"), 0);
  }
  // Rewrite the type file as an old one: 0 at header offset 8 and 24-byte records.
  const std::string base2 = dir.file("old");
  vxtest::BuildIndex(base2, {ParseText("p q p r q p")}, holder);
  auto ty = vxtest::ReadAll(base2 + ".types");
  const int n = i32at(ty, 57);
  // Keeps the header and the position table at their size, since the number of types doesn't
  // change; the positions are overwritten one by one below.
  std::vector<std::uint8_t> out(ty.begin(), ty.begin() + 61 + 4 * n);
  std::int32_t zero = 0;
  std::memcpy(out.data() + 8, &zero, 4);
  std::size_t tail = 0;
  for (int k = 0; k < n; ++k) {
    std::size_t pos = std::size_t(i32at(ty, 61 + 4 * std::size_t(k)));
    std::int32_t len = i32at(ty, pos + 36);
    // Taken before anything is appended, so it is the place where this shortened record will
    // start.
    std::int32_t newpos = std::int32_t(out.size());
    std::memcpy(out.data() + 61 + 4 * k, &newpos, 4);
    // Copies the first 24 bytes and leaves out the 12 spare ones before the word length. The
    // record of a one-letter word shrinks from 42 bytes to 30.
    out.insert(out.end(), ty.begin() + std::ptrdiff_t(pos), ty.begin() + std::ptrdiff_t(pos) + 24);
    out.insert(out.end(), ty.begin() + std::ptrdiff_t(pos) + 36, ty.begin() + std::ptrdiff_t(pos) + 40 + 2 * len);
    tail = pos + 40 + 2 * std::size_t(len);
  }
  // Whatever follows the last record is carried over unchanged, from the end of that record's
  // word.
  out.insert(out.end(), ty.begin() + std::ptrdiff_t(tail), ty.end());
  vxtest::WriteAll(base2 + ".types", out);
  TIndexHandler h(&holder, nullptr, base2, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  ASSERT_EQ(h.overall_index_types, 3);
  TIndexTypeRec* p = h.PointerFromWordType(0);
  EXPECT_EQ(p->freq, 3);
  // Old records have no bytes for this field, so it must read as zeros and not as part of the
  // word.
  for (auto b : p->spare) EXPECT_EQ(b, 0);
  EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(2)), "r");
  TIndexTypeRec one{};
  h.TypeFile()->ReadTypeRec(1, one);
  EXPECT_EQ(one.freq, 2);
  // The word read into a record of our own is not the tree's, so it is given back to the holder
  // here.
  holder.DisposeWord(one.w);
}

TEST_F(BuiltIndex, WordSortedTypeListFindsEveryWordAndStreams) {
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  TIndexTypeList empty(&h);
  EXPECT_EQ(empty.Find("the"), -1);
  TMemoryStream m;
  ASSERT_TRUE(empty.SaveToStream(m));
  // An empty list takes 5 bytes and each entry adds 40, which gives 325 for the 8 types below.
  EXPECT_EQ(m.Size(), 5);
  h.SetupSortedWords();
  TIndexTypeList& l = *h.TypeIndexTree->SortedWords;
  ASSERT_EQ(l.Count(), 8);
  // Finding each word at its own place shows both that the list is in the order the search expects
  // and that no word is there twice.
  for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l.Find(h.WidestringFromPointer(l.Item(i)->data.w)), i);
  EXPECT_EQ(l.Find("zzz"), -1);
  TMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  EXPECT_EQ(s.Size(), 5 + 40 * 8);
  // The list borrows its words from the type tree, so clearing it must not release them.
  l.Clear();
  EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(0)), "the");  // the tree's words stay
  // Saving left the position at the end, where there would be nothing to read.
  s.SetPosition(0);
  TIndexTypeList back(&h);
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.Count(), 8);
  // Word texts are not part of the stream, so the entries come back with a null word pointer.
  EXPECT_EQ(back.Item(0)->data.w, nullptr);
  // Builds the table that the two lookups by number use. The numbers run from 0 to 7, so 8 gives
  // an empty string.
  h.TypeIndexTree->BuildWordsInNumberOrder();
  EXPECT_EQ(h.TypeIndexTree->WordOfNumber(1), "cat");
  EXPECT_EQ(h.TypeIndexTree->WordOfNumber(8), "");
}
