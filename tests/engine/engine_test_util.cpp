/*
 * Builds small indexes and drives the braidlet phases over them, each step with a holder of its
 * own, so that steps hand on their results through the files at base. BuildIndex comes first, then
 * Phase0 or Phase0With, Phase1 and Phase2. The index settings are shared by the whole program:
 * every step but Phase1 sets them anew. ReadGroups decodes the group records from raw bytes,
 * without the engine's own reader.
 */
#include "engine_test_util.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>

#include "framework/vx_base_holder.h"
#include "platform/tarnbuf.h"
#include "platform/vx_strings.h"
#include "support/index_builder.h"

namespace vxtest {

std::vector<Text> SeededSyntheticCorpus() {
  std::mt19937 rng(20261219u);  // the engine's raw output is the same on every platform
  const int types = 400;
  std::vector<std::string> vocab;
  for (int k = 0; k < types; ++k) {
    std::string w;
    int v = k;
    // Base 26 with the lowest digit first: 0 gives "a", 25 "z" and 26 "ab". No two numbers share a
    // spelling, even with case ignored.
    do {
      w += char('a' + v % 26);
      v /= 26;
    } while (v > 0);
    if (k % 7 == 3) w[0] = char(w[0] - 'a' + 'A');  // mixed case for the locale order
    vocab.push_back(w);
  }
  std::vector<Text> texts;
  for (int t = 0; t < 40; ++t) {
    Text words;
    for (int k = 0; k < 250; ++k) {
      // A Zipf-like rank: the least of three uniform draws, squared into the head.
      std::uint32_t r = rng() % types;
      r = std::min<std::uint32_t>(r, rng() % types);
      // The rank stays in 0..398 and is pulled towards 0: 100 becomes 25, and everything under 20
      // becomes 0, which makes vocab[0] the commonest word.
      r = std::uint32_t((std::uint64_t(r) * r) / types);
      words.push_back(vocab[r]);
    }
    texts.push_back(words);
  }
  return texts;
}

std::vector<Text> SmallCorpus() {
  return {Words("w a b c x y z p q r s t u v a b c x y z p q r s t u v a b c x"),
          Words("y z w a b c p q r s t u v w a b c x y z p q r s t u v w a b")};
}

namespace {
// The settings of this test program's own, in a folder of the process's that goes with it (a
// process forked from it leaves the folder alone).
struct Env {
  std::filesystem::path dir;
  pid_t pid = ::getpid();
  Env() {
    dir = vxtest::ScratchFolder() / ("suite_home_engine_" + std::to_string(pid));
    std::filesystem::create_directories(dir);
    ::setenv("VX_SUITE_HOME", dir.string().c_str(), 1);
  }
  ~Env() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor, which would
    // end the program.
    if (::getpid() == pid) std::filesystem::remove_all(dir, ec);
  }
} g_env;

void set_shared_span(int span, int minimum) {
  // Starts from the current settings, so fields not set below keep their values. The change
  // outlasts the call and holds until the next one.
  vx::TVocabroll_index_settings_rec s = vx::GetVocabrollIndexSettings();
  s.relation.span = span;
  s.relation.both_sides = 1;
  s.relation.min_texts = 1;
  s.relation.min_joint_freq = 1;
  s.relation.max_base_freq_percent = 100;
  s.min_freq_at_load = minimum;
  vx::SetVocabrollIndexSettings(s);
}
}  // namespace

Text Words(const std::string& s) {
  Text t;
  std::istringstream in(s);
  std::string w;
  while (in >> w) t.push_back(w);
  return t;
}

int BuildIndex(const std::string& base, const std::vector<Text>& texts) {
  set_shared_span(5, 0);
  vx::TVXBaseHolder holder;
  // The holder argument selects the three-argument overload of support/index_builder.h, so this is
  // no call to itself.
  return vxtest::BuildIndex(base, texts, holder);
}

std::unique_ptr<vx::T_WholeBraidletHolder> OpenHolder(const std::string& base) {
  auto h = std::make_unique<vx::T_WholeBraidletHolder>();
  h->SetBasePairsFilename(base + ".tokens");
  h->StartAnIndexHandler(base, vx::ifomReadOnly);
  if (!h->IndexHandler->LoadedTheFiles()) throw std::runtime_error("cannot load index " + base);
  return h;
}

std::uint32_t WordNumber(vx::T_WholeBraidletHolder& h, const std::string& w) {
  std::uint32_t n = h.IndexHandler->WordNumberFromWord(w);
  // Throwing here keeps the not-found value from being used as a word number by the callers.
  if (n == 0xFFFFFFFFu) throw std::runtime_error("no word " + w);
  return n;
}

bool Phase0With(const std::string& base, const std::vector<FakePair>& pairs, int span, int lock_wait_ms) {
  set_shared_span(span, 0);
  auto h = OpenHolder(base);
  h->write_lock_wait_ms = lock_wait_ms;
  std::vector<std::pair<std::uint32_t, vx::TIndexCollocatesPairedRec>> recs;
  return h->StartBuildingIndexPairsWith([&](const vx::TOnSetOfIndexCollocateTokensHandler& cb) {
    for (const FakePair& p : pairs) {
      vx::TIndexCollocatesPairedRec r;
      r.word_type_number = WordNumber(*h, p.collocate);
      r.n_files = p.n_files;
      // The joint frequency is taken from the places, so the two agree: {10, 40, 50, 52} gives 4.
      // The base frequency passed below is the index's own count.
      r.joint_freq_over_span = int(p.places.size());
      r.wheres = std::make_unique<vx::T1LongintList>(p.places);
      vx::TIndexTypeRec* b = h->IndexHandler->PointerFromWordType(WordNumber(*h, p.base));
      cb(h->IndexHandler.get(), WordNumber(*h, p.base), b->freq, r);
    }
  });
}

bool Phase0(const std::string& base, int span) {
  set_shared_span(span, 0);
  auto h = OpenHolder(base);
  return h->StartBuildingIndexPairs();
}

bool Phase1(const std::string& base, int lock_wait_ms) {
  auto h = OpenHolder(base);
  h->write_lock_wait_ms = lock_wait_ms;
  // The references are built from the groups, so a failed group pass ends the phase before them.
  if (!h->BuildTheTriads()) return false;
  return h->ConstructReferences();
}

std::unique_ptr<vx::T_WholeBraidletHolder> Phase2(const std::string& base, int minimum) {
  auto h = OpenHolder(base);
  // Must come before BuildMainWords for the minimum to be in force there. It also puts the span
  // back to 5, whatever span the pairs were counted with.
  set_shared_span(5, minimum);
  if (h->BasePairsCount() <= 0 || !h->ReadyToShow()) return nullptr;
  h->BuildMainWords();
  return h;
}

int MainWordIndex(vx::T_WholeBraidletHolder& h, const std::string& w) {
  for (int i = 0; i < h.MainWords->Count(); ++i)
    if (h.MainWords->GetOne(i).BraidletBaseWordRec.str == w) return i;
  return -1;
}

std::vector<Group> ReadGroups(const std::string& file, bool& end_marker) {
  std::vector<std::uint8_t> b = ReadAll(file);
  // The pair index beside it: X.base_index for X.base_pairs, X.base_index.staged for
  // X.base_pairs.staged.
  const std::string staged = ".staged";
  // The size test comes first because a shorter name would make the unsigned subtraction wrap.
  const bool is_staged =
      file.size() > staged.size() && file.compare(file.size() - staged.size(), staged.size(), staged) == 0;
  const std::string pairs = is_staged ? file.substr(0, file.size() - staged.size()) : file;
  std::string ix =
      pairs.substr(0, pairs.size() - std::strlen(".base_pairs")) + ".base_index" + (is_staged ? staged : "");
  std::vector<std::uint8_t> x = ReadAll(ix);
  std::int32_t n;
  std::memcpy(&n, b.data() + 57, 4);
  std::int64_t pos;
  // Pair index records take 20 bytes with the position at offset 12, and the sentinel follows the
  // n records: for 4 pairs it is read at 80 + 12 = 92. It gives the end of the pair records, where
  // the groups start.
  std::memcpy(&pos, x.data() + 20 * std::size_t(n) + 12, 8);  // sentinel 1
  std::vector<Group> out;
  end_marker = false;
  while (std::size_t(pos) + 16 <= b.size()) {
    std::int32_t marker;
    std::memcpy(&marker, b.data() + pos, 4);
    if (marker == -1) {
      // True only if exactly 28 bytes remain from the marker on. A file that runs out without a
      // marker leaves it false.
      end_marker = std::size_t(pos) + 28 == b.size();
      break;
    }
    if (marker != 0x89AB) throw std::runtime_error("not a group record");
    Group g;
    g.pos = pos;
    std::int32_t c;
    std::memcpy(&g.base, b.data() + pos + 4, 4);
    std::memcpy(&g.place, b.data() + pos + 8, 4);
    std::memcpy(&c, b.data() + pos + 12, 4);
    g.others.resize(std::size_t(c));
    std::memcpy(g.others.data(), b.data() + pos + 16, 4 * std::size_t(c));
    out.push_back(g);
    // Four 4-byte fields, then c numbers of 4 bytes: a group with two others takes 24 bytes.
    pos += 16 + 4 * c;
  }
  return out;
}

}  // namespace vxtest
