// The whole output of the detailed cluster list on a seeded synthetic index, pinned as digests:
// cluster texts and their order, places, joint frequencies, word details, sequences, children
// and the marks of the children. Any change to these digests changes what the window shows;
// speed work on the cluster list must leave them as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "engine_test_util.h"

using namespace vx;
using namespace vxtest;

namespace {

// 64-bit FNV-1a over everything fed to it.
struct Digest {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 0x100000001b3ull;
  }
  void i64(std::int64_t v) { bytes(&v, sizeof v); }
  void str(const std::string& s) {
    i64(std::int64_t(s.size()));
    bytes(s.data(), s.size());
  }
};

std::uint64_t ListDigest(T_WholeBraidletHolder& h) {
  TStrAndClusterDetailsList& L = *h.DetailedClusterList;
  std::unordered_map<const TStrAndClusterDetailsHolder*, int> index_of;
  for (int i = 0; i < L.Count(); ++i) index_of[L.Items(i)] = i;
  Digest d;
  d.i64(L.Count());
  d.str(L.fBasedOnRec.str);
  for (int i = 0; i < L.Count(); ++i) {
    const TStrAndClusterDetailsRec& r = L.Items(i)->data;
    d.str(r.cluster());
    d.i64(r.keep_from_root());
    d.i64(std::int64_t(r.filhos().size()));
    for (const TStrAndClusterDetailsHolder* c : r.filhos()) d.i64(index_of.at(c));
    const int places = r.data_list() ? r.data_list()->Count() : -1;
    d.i64(places);
    for (int p = 0; p < places; ++p) d.i64(r.data_list()->Items(p));
    if (r.data_list()) {
      d.i64(std::int64_t(r.data_list()->fClusters().size()));
      for (const std::string& w : r.data_list()->fClusters()) d.str(w);
    }
    d.i64(std::int64_t(r.cluster_info().size()));
    for (const TClusterData& c : r.cluster_info()) {
      d.i64(c.wordnumber);
      d.i64(c.file_number);
      d.i64(c.byte_position);
      d.i64(c.freq);
      d.i64(c.n_files);
      d.i64(c.hide_me);
      d.i64(L.JointFrequencyOf(c.wordnumber));
    }
  }
  return d.h;
}

TEST(ClusterOutputPin, SeededSyntheticIndex) {
  TempDir dir;
  const std::string base = dir.file("synthetic");
  BuildIndex(base, SeededSyntheticCorpus());
  ASSERT_TRUE(Phase0(base, 5));
  ASSERT_TRUE(Phase1(base));
  auto h = Phase2(base, 0);
  ASSERT_TRUE(h);
  h->MainWords->DoASort(bl_frequency, 0x0409);
  // The words at some ranks of the frequency sort (ties in text order), then found by text.
  std::vector<std::string> picks;
  for (int i : {0, 1, 2, 5, 20, 60}) picks.push_back(h->MainWords->GetOne(i).BraidletBaseWordRec.str);
  h->MainWords->DoASort(bl_alphabetical, 0x0409);
  Digest all;
  std::string report;
  // Each list walked once with its groups read on this thread and once by a worker thread.
  for (const std::string& w : picks) {
    const int m = MainWordIndex(*h, w);
    ASSERT_GE(m, 0) << w;
    for (bool tree : {false, true}) {
      h->cluster_walk = {0, 7};
      ASSERT_TRUE(h->BuildDetailedClusterlist({m}, tree)) << w;
      const std::uint64_t beside = ListDigest(*h);
      h->cluster_walk = {INT32_MAX, 7};
      ASSERT_TRUE(h->BuildDetailedClusterlist({m}, tree)) << w;
      const std::uint64_t v = ListDigest(*h);
      EXPECT_EQ(beside, v) << w << " tree=" << tree;
      all.i64(std::int64_t(v));
      char line[96];
      std::snprintf(line, sizeof line, "%s tree=%d clusters=%d %016llx\n", w.c_str(), int(tree),
                    h->DetailedClusterList->Count(), static_cast<unsigned long long>(v));
      report += line;
    }
  }
  // Two selected words: only the clusters with both.
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, picks[0]), MainWordIndex(*h, picks[1])}, true));
  all.i64(std::int64_t(ListDigest(*h)));
  std::cout << report;
  EXPECT_EQ(all.h, 0x383362c2eddce279ull) << report;
}

}  // namespace
