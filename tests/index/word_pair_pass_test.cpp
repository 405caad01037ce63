// The word-pair pass against a brute-force count over small random corpora.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "index/index_test_util.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

struct Pair {
  std::vector<int> joint;  // by gap
  int n_files = 0;
  int last_file = 0;
  std::vector<std::int32_t> wheres;
  bool operator==(const Pair& o) const {
    return joint == o.joint && n_files == o.n_files && last_file == o.last_file && wheres == o.wheres;
  }
};
using Pairs = std::map<std::pair<std::uint32_t, std::uint32_t>, Pair>;

struct Corpus {
  std::vector<vxtest::Text> texts;
  // Flattened, as the token file holds it.
  std::vector<std::uint32_t> type;
  std::vector<std::uint8_t> flags;
  std::vector<int> text;
};

bool stops(std::uint8_t f, int kind) {
  if (f & 8) return true;
  if (kind == 1) return f & 1;
  if (kind == 2) return f & 2;
  if (kind >= 3 && kind <= 5) return f & 4;
  return false;
}

// Counts every pair plainly: for each base word, each occurrence in corpus order, the left
// context nearest first, then the right context.
Pairs brute_force(const Corpus& c, int span, bool both, int kind, bool omit_self, int min_joint) {
  Pairs all;
  const int n = int(c.type.size());
  std::uint32_t types = 0;
  for (auto t : c.type) types = std::max(types, t + 1);
  for (std::uint32_t base = 0; base < types; ++base) {
    Pairs mine;
    auto add = [&](int pos, int gap) {
      std::uint32_t col = c.type[std::size_t(pos)];
      if (omit_self && col == base) return;
      Pair& p = mine[{base, col}];
      if (p.joint.empty()) p.joint.assign(std::size_t(span) + 1, 0);
      if (p.last_file != c.text[std::size_t(pos)]) {
        ++p.n_files;
        p.last_file = c.text[std::size_t(pos)];
      }
      ++p.joint[std::size_t(gap)];
      p.wheres.push_back(pos);
    };
    for (int p = 0; p < n; ++p) {
      if (c.type[std::size_t(p)] != base) continue;
      if (both)
        for (int g = 1; g <= span && p - g >= 0; ++g) {
          if (stops(c.flags[std::size_t(p - g)], kind)) break;
          add(p - g, g);
        }
      for (int g = 1; g <= span && p + g < n; ++g) {
        if (stops(c.flags[std::size_t(p + g - 1)], kind)) break;
        add(p + g, g);
      }
    }
    for (auto& [k, v] : mine) {
      int sum = 0;
      for (int j : v.joint) sum += j;
      if (sum >= min_joint) all[k] = v;
    }
  }
  return all;
}

// Makes the index's first token the last of its type's chain, as a damaged file would have it.
void cut_first_link(const std::string& base) {
  std::FILE* f = std::fopen((base + ".tokens").c_str(), "r+b");
  ASSERT_TRUE(f);
  const std::int32_t none = -1;
  ASSERT_EQ(std::fseek(f, long(TokenRecordOffset(0) + 4), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(&none, 4, 1, f), 1u);
  std::fclose(f);
}

Corpus random_corpus(std::uint32_t seed) {
  std::mt19937 rng(seed);
  Corpus c;
  int n_texts = 1 + int(rng() % 4);
  const int vocab = 3 + int(rng() % 6);
  std::vector<std::string> words;
  for (int i = 0; i < vocab; ++i) words.push_back("w" + std::string(1, char('a' + i)));
  std::map<std::string, std::uint32_t> number;
  for (int t = 0; t < n_texts; ++t) {
    vxtest::Text text;
    int len = 1 + int(rng() % 30);
    for (int i = 0; i < len; ++i) {
      vxtest::Tok k;
      k.word = words[rng() % words.size()];
      int r = int(rng() % 10);
      k.flags = r == 0 ? 1 : r == 1 ? 2 : r == 2 ? 4 : r == 3 ? 6 : 0;
      text.push_back(k);
      if (!number.count(k.word)) number[k.word] = std::uint32_t(number.size());
      c.type.push_back(number[k.word]);
      c.flags.push_back(i + 1 == len ? 8 : k.flags);
      c.text.push_back(t + 1);
    }
    c.texts.push_back(text);
  }
  return c;
}

}  // namespace

TEST(WordPairPass, EqualsBruteForceOverSpansSidesAndStopKinds) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    Corpus c = random_corpus(seed);
    vxtest::TempDir dir;
    TVXBaseHolder holder;
    std::string base = dir.file("r");
    vxtest::BuildIndex(base, c.texts, holder);
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    ASSERT_TRUE(h.LoadedTheFiles());
    h.TokenIndexTree->MI_store_all_positions = true;
    for (int span = 1; span <= 8; ++span)
      for (bool both : {false, true})
        for (int kind = 0; kind <= 6; ++kind) {
          const bool omit_self = (span + kind) % 2 == 0;
          const int min_joint = span == 3 ? 2 : 1;
          auto& rel = h.IndexSettings.relation;
          rel.span = span;
          rel.both_sides = both;
          rel.stop_at = std::uint8_t(kind);
          rel.omit_same_type = omit_self;
          rel.omit_numbers = 1;
          rel.min_joint_freq = min_joint;
          rel.max_base_freq_percent = 100;
          h.IndexSettings.cluster.min_freq = 1;
          h.IndexSettings.cluster.max_freq_percent = 100;
          Pairs got;
          std::map<std::uint32_t, std::uint32_t> last_col;
          bool ascending = true, lengths_ok = true;
          h.ComputeMIAssociation(
              [&](TIndexHandler* sender, std::uint32_t b, std::int32_t freq, TIndexCollocatesPairedRec& w) {
                EXPECT_EQ(sender, &h);
                if (last_col.count(b) && w.word_type_number <= last_col[b]) ascending = false;
                last_col[b] = w.word_type_number;
                lengths_ok = lengths_ok && w.joint_freqs.size() == std::size_t(span) + 1 && w.joint_freqs[0] == 0 &&
                             w.gaps == w.joint_freqs && h.PointerFromWordType(b)->freq == freq;
                int sum = 0;
                for (int j : w.joint_freqs) sum += j;
                EXPECT_EQ(sum, w.joint_freq_over_span);
                Pair p;
                p.joint = w.joint_freqs;
                p.n_files = w.n_files;
                p.last_file = w.file_number;
                ASSERT_TRUE(w.wheres);
                p.wheres = w.wheres->Values();
                got[{b, w.word_type_number}] = p;
              });
          SCOPED_TRACE(::testing::Message()
                       << "seed " << seed << " span " << span << " both " << both << " kind " << kind);
          EXPECT_TRUE(ascending);
          EXPECT_TRUE(lengths_ok);
          Pairs want = brute_force(c, span, both, kind, omit_self, min_joint);
          EXPECT_EQ(got.size(), want.size());
          EXPECT_TRUE(got == want);
        }
  }
}

TEST(WordPairPass, PlacesAreNilUnlessKeptAndAbsurdSpanIsRefused) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  std::string base = dir.file("p");
  vxtest::BuildIndex(base, {vxtest::ParseText("x y x y")}, holder);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  h.IndexSettings.relation.span = 2;
  int calls = 0;
  h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t, std::int32_t, TIndexCollocatesPairedRec& w) {
    EXPECT_FALSE(w.wheres);
    ++calls;
  });
  EXPECT_GT(calls, 0);
  for (int span : {0, -3, 102, 1000000}) {
    h.IndexSettings.relation.span = span;
    try {
      h.ComputeMIAssociation([](TIndexHandler*, std::uint32_t, std::int32_t, TIndexCollocatesPairedRec&) {});
      FAIL() << span;
    } catch (const EIndexError& e) {
      EXPECT_NE(std::string(e.what()).find(base + ".tokens"), std::string::npos) << e.what();
    }
  }
}

TEST(WordPairPass, SelectionTakesOnlyThatBaseWordInAnyCase) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  std::string base = dir.file("s");
  vxtest::BuildIndex(base, {vxtest::ParseText("Apple pie and apple tart")}, holder);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  h.IndexSettings.relation.span = 1;
  h.process_selection = iptSelected;
  h.AddToItemsToProcess(u"pie");
  std::set<std::uint32_t> bases;
  h.ComputeMIAssociation(
      [&](TIndexHandler*, std::uint32_t b, std::int32_t, TIndexCollocatesPairedRec&) { bases.insert(b); });
  EXPECT_EQ(bases, std::set<std::uint32_t>{1});
  EXPECT_EQ(h.SelectionName(), "PIE");
}

// The pass takes the types as the index was opened with them, unless its minimum frequency
// is another: then it reads them again.
TEST(WordPairPass, AMinimumFrequencySetAfterOpeningIsTheOneThePassKeeps) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  std::string base = dir.file("m");
  vxtest::BuildIndex(base, {vxtest::ParseText("x y x y z")}, holder);
  for (int min_freq : {1, 2}) {
    SCOPED_TRACE(min_freq);
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    ASSERT_TRUE(h.LoadedTheFiles());
    ASSERT_EQ(h.IndexSettings.min_freq_at_load, 1);
    h.IndexSettings.min_freq_at_load = min_freq;
    h.IndexSettings.relation.span = 1;
    std::set<std::uint32_t> bases;
    h.ComputeMIAssociation(
        [&](TIndexHandler*, std::uint32_t b, std::int32_t, TIndexCollocatesPairedRec&) { bases.insert(b); });
    EXPECT_EQ(bases.size(), min_freq == 1 ? 3u : 2u);
  }
}

TEST(WordPairPass, StopRaisedInTheCallbackEndsThePassAfterThatWord) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  std::string base = dir.file("stop");
  vxtest::BuildIndex(base, {vxtest::ParseText("p q r p q r s t p")}, holder);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  h.IndexSettings.relation.span = 3;
  h.IndexSettings.relation.both_sides = 1;
  std::set<std::uint32_t> bases;
  int calls = 0;
  h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t b, std::int32_t, TIndexCollocatesPairedRec&) {
    bases.insert(b);
    ++calls;
    global_panic_state = 2;
  });
  EXPECT_EQ(bases.size(), 1u);
  EXPECT_GT(calls, 1);  // the word's other collocates still came
  global_panic_state = 0;
}

// A word chosen alone covers too little of the corpus for the whole token file to be read:
// its occurrences are walked along their chain, with the same counts.
TEST(WordPairPass, AWordChosenAloneWalksItsChainWithTheSameCounts) {
  Corpus c;
  for (std::uint32_t seed : {7u, 8u, 9u}) {
    Corpus part = random_corpus(seed);
    for (auto& t : part.texts) c.texts.push_back(t);
  }
  // The words of the joined texts, numbered as the index numbers them (in order met).
  std::map<std::string, std::uint32_t> number;
  std::vector<std::string> names;
  int text_no = 0;
  for (const auto& t : c.texts) {
    ++text_no;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!number.count(t[i].word)) {
        number[t[i].word] = std::uint32_t(number.size());
        names.push_back(t[i].word);
      }
      c.type.push_back(number[t[i].word]);
      c.flags.push_back(i + 1 == t.size() ? 8 : t[i].flags);
      c.text.push_back(text_no);
    }
  }
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  std::string base = dir.file("alone");
  vxtest::BuildIndex(base, c.texts, holder);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  h.TokenIndexTree->MI_store_all_positions = true;
  auto& rel = h.IndexSettings.relation;
  rel.span = 3;
  rel.both_sides = 1;
  rel.stop_at = 2;
  rel.omit_same_type = 1;
  rel.omit_numbers = 1;
  rel.min_joint_freq = 1;
  rel.max_base_freq_percent = 100;
  h.IndexSettings.cluster.min_freq = 1;
  h.IndexSettings.cluster.max_freq_percent = 100;
  const Pairs want = brute_force(c, 3, true, 2, true, 1);
  std::vector<int> freq(names.size(), 0);
  for (auto t : c.type) ++freq[t];
  int tried = 0;
  for (std::uint32_t w = 0; w < names.size(); ++w) {
    if (freq[w] * 8 >= int(c.type.size())) continue;
    ++tried;
    h.process_selection = iptSelected;
    h.ItemsToProcess.clear();
    h.AddToItemsToProcess(Utf8ToUtf16(names[w]));
    Pairs got;
    h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t b, std::int32_t, TIndexCollocatesPairedRec& r) {
      got[{b, r.word_type_number}] = Pair{r.joint_freqs, r.n_files, r.file_number, r.wheres->Values()};
    });
    Pairs mine;
    for (const auto& [k, v] : want)
      if (k.first == w) mine[k] = v;
    EXPECT_TRUE(got == mine) << names[w];
  }
  EXPECT_GT(tried, 0);
}

// Places of a type that are not the chain its record and tokens give (a damaged file) are not
// trusted: the word walks its chain as it stands.
TEST(WordPairPass, AWordWhoseChainIsBrokenIsWalkedAlongTheChain) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  std::string base = dir.file("broken");
  vxtest::BuildIndex(base, {vxtest::ParseText("a b a c a d")}, holder);
  cut_first_link(base);  // the first "a" (token 0) is made the last of its chain
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  h.IndexSettings.relation.span = 1;
  h.IndexSettings.relation.both_sides = 0;
  h.IndexSettings.relation.min_joint_freq = 1;
  h.IndexSettings.relation.max_base_freq_percent = 100;
  h.IndexSettings.cluster.max_freq_percent = 100;
  std::map<std::uint32_t, std::set<std::uint32_t>> collocates;
  h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t b, std::int32_t, TIndexCollocatesPairedRec& r) {
    collocates[b].insert(r.word_type_number);
  });
  EXPECT_EQ(collocates[0], std::set<std::uint32_t>{1});  // "a": only "b", after the first "a"
  EXPECT_EQ(collocates[1], std::set<std::uint32_t>{0});  // "b": "a"
}

namespace {

// Every call of the pair callback, in order.
struct Call {
  std::uint32_t base, collocate;
  std::int32_t freq, n_files, file, joint;
  std::vector<std::int32_t> joints, wheres;
  bool operator==(const Call&) const = default;
};

// A few texts of a skewed vocabulary, large enough to be counted in many chunks.
std::vector<vxtest::Text> skewed_texts(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<vxtest::Text> texts;
  for (int t = 0; t < 12; ++t) {
    vxtest::Text text;
    for (int i = 0; i < 250; ++i) {
      vxtest::Tok k;
      const std::uint32_t r = rng() % 1000;
      k.word = "w" + std::to_string(r * r / 5000);  // word 0 is far the most frequent
      const int f = int(rng() % 12);
      k.flags = f == 0 ? 1 : f == 1 ? 2 : f == 2 ? 4 : 0;
      text.push_back(k);
    }
    texts.push_back(text);
  }
  return texts;
}

// Restores the pass's sharing when a test ends.
struct SharingScope {
  TPairPassSharing saved = PairPassSharing;
  explicit SharingScope(TPairPassSharing s) { PairPassSharing = s; }
  ~SharingScope() { PairPassSharing = saved; }
};

TPairPassSharing alone() {
  TPairPassSharing s;
  s.hits_per_thread = SIZE_MAX;
  return s;
}

TPairPassSharing in_small_chunks() {
  TPairPassSharing s;
  s.chunk_hits = 40;
  s.big_word_hits = 600;
  s.budget_hits = 200;
  s.hits_per_thread = 1;
  s.piece_numbers = 50;
  return s;
}

std::vector<Call> all_calls(TIndexHandler& h) {
  std::vector<Call> calls;
  h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t b, std::int32_t freq, TIndexCollocatesPairedRec& r) {
    std::vector<std::int32_t> places;
    if (r.has_sorted_places) {
      EXPECT_FALSE(r.wheres);
      places.assign(r.sorted_places.begin(), r.sorted_places.end());
    } else if (r.wheres) {
      places = r.wheres->Values();
    }
    calls.push_back(
        {b, r.word_type_number, freq, r.n_files, r.file_number, r.joint_freq_over_span, r.joint_freqs, places});
  });
  return calls;
}

// The pass in blocks, each pair as the one-by-one pass would call with it (without gaps, each
// gap's joint frequency 0). Every block holds pairs, and gives each collocate its type record's
// frequency.
std::vector<Call> all_calls_in_blocks(TIndexHandler& h, bool with_gaps = true) {
  std::vector<Call> calls;
  bool freqs_right = true, blocks_full = true;
  h.ComputeMIAssociationInBlocks(
      [&](TIndexHandler* sender, const TCollocateBlock& b) {
        EXPECT_EQ(sender, &h);
        blocks_full = blocks_full && b.pairs > 0 && b.head_size == kHeadGaps + (with_gaps ? std::size_t(b.span) : 0);
        const std::int32_t* places = b.places;
        for (std::size_t k = 0; k < b.pairs; ++k) {
          const std::int32_t* head = b.heads + k * b.head_size;
          const std::uint32_t collocate = std::uint32_t(head[kHeadCollocate]);
          freqs_right = freqs_right && head[kHeadCollocateFreq] == h.PointerFromWordType(collocate)->freq;
          std::vector<int> joint(std::size_t(b.span) + 1, 0);
          for (int g = 1; g <= b.span && with_gaps; ++g) joint[std::size_t(g)] = head[kHeadGaps - 1 + g];
          std::vector<std::int32_t> own;
          if (places) {
            own.assign(places, places + head[kHeadJoint]);
            places += head[kHeadJoint];
          }
          calls.push_back({b.base_word, collocate, b.base_freq, head[kHeadTexts], head[kHeadLatestText],
                           head[kHeadJoint], joint, own});
        }
      },
      with_gaps);
  EXPECT_TRUE(freqs_right);
  EXPECT_TRUE(blocks_full);
  return calls;
}

}  // namespace

// Words counted ahead on worker threads, in small chunks, give the very calls of
// the pass that counts them one by one, in the same order: also with a word too large for the
// chunks, a word whose chain is damaged, words left out by frequency, and a minimum joint
// frequency; and so do the blocks of the pass in blocks.
TEST(WordPairPass, CountingAheadOnThreadsGivesTheSameCallsInOrder) {
  for (std::uint32_t seed : {11u, 12u}) {
    vxtest::TempDir dir;
    TVXBaseHolder holder;
    std::string base = dir.file("ahead");
    vxtest::BuildIndex(base, skewed_texts(seed), holder);
    cut_first_link(base);  // its word walks its chain
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    ASSERT_TRUE(h.LoadedTheFiles());
    h.TokenIndexTree->MI_store_all_positions = true;
    auto& rel = h.IndexSettings.relation;
    rel.span = 4;
    rel.both_sides = 1;
    rel.stop_at = seed == 11 ? 0 : 2;
    rel.omit_same_type = 1;
    rel.omit_numbers = 1;
    rel.min_joint_freq = seed == 11 ? 1 : 2;
    rel.max_base_freq_percent = seed == 11 ? 100 : 5;
    h.IndexSettings.cluster.min_freq = 1;
    h.IndexSettings.cluster.max_freq_percent = 100;
    std::vector<Call> one_by_one, ahead;
    {
      SharingScope s(alone());
      one_by_one = all_calls(h);
    }
    {
      SharingScope s(in_small_chunks());
      ahead = all_calls(h);
      // (How many words the worker threads took depends on when they started: not checked.)
      EXPECT_EQ(all_calls(h), ahead);  // and again on the same handler
    }
    EXPECT_GT(one_by_one.size(), 1000u);
    EXPECT_TRUE(ahead == one_by_one) << "seed " << seed << ": " << ahead.size() << " calls against "
                                     << one_by_one.size();
    {
      SharingScope s(in_small_chunks());
      EXPECT_TRUE(all_calls_in_blocks(h) == one_by_one) << "seed " << seed;
    }
    // Asked for sorted views, the same calls with each pair's places in ascending order.
    std::vector<Call> sorted = one_by_one;
    bool some_unsorted = false;
    for (Call& c : sorted) {
      some_unsorted = some_unsorted || !std::is_sorted(c.wheres.begin(), c.wheres.end());
      std::sort(c.wheres.begin(), c.wheres.end());
    }
    EXPECT_TRUE(some_unsorted);
    h.TokenIndexTree->MI_sorted_place_views = true;
    for (const TPairPassSharing& sharing : {alone(), in_small_chunks()}) {
      SharingScope s(sharing);
      EXPECT_TRUE(all_calls(h) == sorted) << "seed " << seed;
      EXPECT_TRUE(all_calls_in_blocks(h) == sorted) << "seed " << seed;
      std::vector<Call> no_gaps = sorted;
      for (Call& c : no_gaps) std::fill(c.joints.begin(), c.joints.end(), 0);
      EXPECT_TRUE(all_calls_in_blocks(h, false) == no_gaps) << "seed " << seed;
    }
    h.TokenIndexTree->MI_sorted_place_views = false;
  }
}

// A stop, or a failure in the callback, ends a pass that counts ahead like one that does not:
// the stop after the word on hand, the failure at once and passed on; nothing is left running.
TEST(WordPairPass, StopOrFailureEndsAPassThatCountsAhead) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  std::string base = dir.file("end");
  vxtest::BuildIndex(base, skewed_texts(13), holder);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  h.TokenIndexTree->MI_store_all_positions = true;
  h.IndexSettings.relation.span = 3;
  h.IndexSettings.relation.max_base_freq_percent = 100;
  h.IndexSettings.cluster.max_freq_percent = 100;
  SharingScope s(in_small_chunks());
  const std::vector<Call> whole = all_calls(h);
  ASSERT_GT(whole.size(), 500u);
  for (std::size_t at : {std::size_t(0), std::size_t(300), whole.size() - 1}) {
    std::vector<Call> got;
    h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t b, std::int32_t freq, TIndexCollocatesPairedRec& r) {
      got.push_back({b, r.word_type_number, freq, r.n_files, r.file_number, r.joint_freq_over_span, r.joint_freqs,
                     r.wheres->Values()});
      if (got.size() == at + 1) global_panic_state = 2;
    });
    global_panic_state = 0;
    // The calls up to the stop's word's last one, exactly as in the whole pass.
    std::size_t end = at + 1;
    while (end < whole.size() && whole[end].base == whole[at].base) ++end;
    ASSERT_EQ(got.size(), end) << at;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin())) << at;
  }
  int calls = 0;
  EXPECT_THROW(h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t, std::int32_t, TIndexCollocatesPairedRec&) {
    if (++calls == 400) throw std::runtime_error("disk full");
  }),
               std::runtime_error);
  EXPECT_EQ(calls, 400);
  EXPECT_EQ(all_calls(h), whole);
}
