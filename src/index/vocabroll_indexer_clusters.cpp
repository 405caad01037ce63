// The cluster computation: for every base word, the word sequences of the configured lengths
// at its occurrences, counted in neighbour trees and handed on when frequent enough.
//
// Without a selection, the sequences that start at each occurrence are counted, so that every
// sequence of the corpus is counted once, under its first word. With a selection, the
// sequences that hold an occurrence anywhere are counted: those starting up to (maximum size
// - 1) places before it that reach it, each under the first occurrence it holds, so that a
// sequence holding the word twice is still counted once.
#include <chrono>
#include <cmath>

#include "framework/work_derived.h"
#include "index/index_stats_glue.h"
#include "index/relationships_list.h"
#include "index/vocabroll_indexer.h"
#include "index/vocabroll_indexer_pass_state.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"

namespace vx {

namespace {

using TClock = std::chrono::steady_clock;

// Whether a token's text-feature value ends a unit for clusters: the end of a text always;
// otherwise by the stop-at kind, comparing the value itself (not single bits).
bool cluster_boundary(std::uint32_t features, int stop_at) {
  if (features >= kFeatureTextEnd) return true;
  switch (stop_at) {
    case 1: return features >= 1;
    case 2: return features >= 2;
    case 3:
    case 4:
    case 5: return features >= 4;
    default: return false;
  }
}

class TClusterComputation {
 public:
  explicit TClusterComputation(TIndexHandler& h)
      : h_(h),
        settings_(h.IndexSettings.cluster),
        per_text_(h.IndexSettings.clusters_per_text != 0),
        selection_(h.process_selection != iptAll),
        stop_at_(h.IndexSettings.relation.stop_at),
        token_count_(h.TokenFile()->fTokenEntries),
        total_(h.TypeIndexTree->fTotal_tokens),
        stamp_(TClock::now()) {}

  // The in-order action of the token tree: the clusters of one base word.
  void DoInOrderClustering(anything_ptr& item);

 private:
  void report_progress(const TIndexTypeRec& rec, float p);
  void make_trees();
  std::int64_t clusters_of(std::int64_t place);
  std::int64_t clusters_starting(std::int64_t s, std::int64_t place);
  void count(int n);
  void deliver(TIndexTypeRec& rec, float p);

  TIndexHandler& h_;
  const TWordClusterSettingsRec settings_;
  const bool per_text_;
  const bool selection_;
  const int stop_at_;
  const std::int64_t token_count_;
  const std::int64_t total_;
  TClock::time_point stamp_;  // the last progress report
  std::uint32_t base_type_ = 0;
  std::vector<std::unique_ptr<TNeighbourTree>> trees_;
  TTokensFileRecArray recs_{};
};

void TClusterComputation::DoInOrderClustering(anything_ptr& item) {
  if (global_panic_state != 0) return;
  auto* rec = static_cast<TIndexTypeRec*>(item->this_);
  if (!rec) return;
  const TClock::time_point start = TClock::now();
  const float p = total_ > 0 ? float(rec->freq) * 100.0f / float(total_) : 0.0f;
  report_progress(*rec, p);
  make_trees();
  base_type_ = TypeRecWithoutTextMarker(rec->word_type_num);
  TTokenIndexTree& tt = *h_.TokenIndexTree;
  std::int64_t place = rec->first_token_place;
  if (place >= 0) place = clusters_of(place);
  for (std::int64_t step = 0; step < rec->freq && place >= 0 && global_panic_state == 0; ++step) {
    MyYieldProcess();
    if (rec->freq > 300 && step % 4096 == 0) {
      const int percent = int(step * 100 / rec->freq);
      if (percent != tt.last_this_percent) {
        tt.last_this_percent = percent;
        if (h_.Progress.this_percent) h_.Progress.this_percent(percent);
      }
    }
    if (settings_.max_seconds_per_word > 0 &&
        TClock::now() - start > std::chrono::seconds(settings_.max_seconds_per_word))
      break;
    place = clusters_of(place);
  }
  if (h_.Progress.this_percent) h_.Progress.this_percent(0);
  deliver(*rec, p);
}

void TClusterComputation::report_progress(const TIndexTypeRec& rec, float p) {
  TTokenIndexTree& tt = *h_.TokenIndexTree;
  if (!selection_ && p < 0.01f && TClock::now() - stamp_ <= std::chrono::seconds(5) &&
      int(std::lround(p)) == tt.last_overall_percent)
    return;
  if (h_.ReportProgressToScript)
    if (auto* doc = dynamic_cast<TVendraxilholder*>(h_.fMae)) doc->HandleScriptProgress(rec.freq, int(total_));
  if (h_.Progress.short_message) h_.Progress.short_message(h_.WidestringFromPointer(rec.w));
  if (h_.Progress.overall_percent) h_.Progress.overall_percent(PercentOf(tt.going, tt.counter));
  tt.last_overall_percent = int(std::lround(p));
  stamp_ = TClock::now();
}

void TClusterComputation::make_trees() {
  trees_.clear();
  const int n = per_text_ ? StatsTextCount(h_.Stats()) : 1;
  for (int k = 0; k < n; ++k) trees_.push_back(std::make_unique<TNeighbourTree>(h_.Stats(), settings_));
}

// The clusters at one occurrence; the place of the base word's next occurrence, or -1.
std::int64_t TClusterComputation::clusters_of(std::int64_t place) {
  if (!selection_) return clusters_starting(place, place);
  for (std::int64_t s = std::max<std::int64_t>(0, place - (settings_.max_cluster_size - 1)); s < place; ++s)
    clusters_starting(s, place);
  return clusters_starting(place, place);
}

// The sequences from s that reach the occurrence at place (all of them when s is place); the
// first record's next occurrence, or -1 when nothing could be read. Near the end of the
// corpus the read is cut at the last token and the shorter sequences there still count.
std::int64_t TClusterComputation::clusters_starting(std::int64_t s, std::int64_t place) {
  MyYieldProcess();
  const int have = int(std::min<std::int64_t>(settings_.max_cluster_size, token_count_ - s));
  if (have <= 0 || !h_.TokenFile()->ReadSeveralTextOrderRecs(int(s), have, recs_)) return -1;
  const std::int64_t next = recs_[0].next_known_token;
  // A sequence holding an earlier occurrence is counted from that one.
  for (std::int64_t q = s; q < place; ++q)
    if (TypeRecWithoutTextMarker(recs_[std::size_t(q - s)].word_type_number) == base_type_) return next;
  // A cluster may end at a unit end but not hold one: no length beyond the first mark + 1.
  int longest = have;
  for (int i = 0; i + 1 < have; ++i)
    if (cluster_boundary(TypeRecFeatures(recs_[std::size_t(i)].word_type_number), stop_at_)) {
      longest = i + 1;
      break;
    }
  for (int n = settings_.min_cluster_size; n <= std::min(longest, settings_.max_cluster_size); ++n)
    if (s + n - 1 >= place) count(n);
  return next;
}

// Counts the sequence of the first n records read.
void TClusterComputation::count(int n) {
  const TTokensFileRec& first = recs_[0];
  if (first.file_number != recs_[std::size_t(n - 1)].file_number) return;
  std::size_t k = 0;
  if (per_text_) {
    if (first.file_number < 1 || std::size_t(first.file_number) > trees_.size())
      throw EIndexError(Format(ResStr("_VXClusterProblem"), {first.file_number, h_.TokenOrderFilename}));
    k = std::size_t(first.file_number - 1);
  }
  TNeighbourTree& tree = *trees_[k];
  tree.current_filenumber = first.file_number;
  auto fresh = std::make_unique<TNeighbourRec>();
  fresh->file_number = first.file_number;
  fresh->neighbours.resize(std::size_t(n));
  for (int i = 0; i < n; ++i)
    fresh->neighbours[std::size_t(i)] = TypeRecWithoutTextMarker(recs_[std::size_t(i)].word_type_number);
  if (settings_.dispersion) {
    tree.current_byte_pos = first.file_byte_position;
    fresh->hits_info.push_back({first.file_number, first.file_byte_position});
  }
  MyYieldProcess();
  anything node{fresh.get(), nullptr, nullptr};
  if (tree.Add_One(node)) fresh.release();  // else merged into the stored cluster
}

void TClusterComputation::deliver(TIndexTypeRec& rec, float p) {
  const TTokenIndexTree& tt = *h_.TokenIndexTree;
  const int number = tt.going, out_of = tt.counter;
  const int n_trees = int(trees_.size());
  for (int k = 0; k < n_trees; ++k) {
    TNeighbourTree& tree = *trees_[std::size_t(k)];
    tree.Traverse();
    h_.fMost_frequent_cluster = std::max(h_.fMost_frequent_cluster, tree.most_frequent_cluster);
    for (const TNeighbourRec* c : *tree.identical_neighbour_Rec_lists)
      if (tree.FreqIsHighEnough(c->freq) && tree.NTExtsIsHighEnough(c->neighbour_n_files) &&
          h_.fOnClusterAddToVocabroll)
        h_.fOnClusterAddToVocabroll(&h_, &rec, p, *c, number, out_of, k, n_trees);
    trees_[std::size_t(k)].reset();
  }
  trees_.clear();
}

}  // namespace

bool TIndexHandler::ComputeClusters() {
  if (!fTokenFileStream || !fTypeFileStream)
    throw EIndexError(Format(ResStr("_VXFailedToReadX"), {TokenOrderFilename}));
  const TWordClusterSettingsRec& cl = IndexSettings.cluster;
  if (cl.min_cluster_size < 1 || cl.max_cluster_size < cl.min_cluster_size || cl.max_cluster_size > kTokenWindowRecords)
    throw EIndexError(Format(ResStr("_VXClusterSizesOutOfRange"),
                             {cl.min_cluster_size, cl.max_cluster_size, kTokenWindowRecords, TokenOrderFilename}));
  HashNumber = -1;
  ClustersComputed = false;
  global_panic_state = 0;
  if (Progress.clear) Progress.clear();
  if (TypeIndexTree->TreeModified() &&
      !fTypeFileStream->HoldsTypesAsRead(*TypeIndexTree, IndexSettings.min_freq_at_load)) {
    fTypeFileStream->Owner = this;
    TokenIndexTree->Clear();  // lets go of records an earlier pass borrowed
    if (!fTypeFileStream->ReadAllData(ifomReadOnly, TypeIndexTree.get(), TokenIndexTree.get())) return false;
  }
  const std::string step = Format(ResStr("_VXComputingX"), {ResStr("_VXClusters")});
  if (Progress.long_message) Progress.long_message(step);
  if (global_keeping_log) AddToLogFile(step, true);
  TokenIndexTree->Clear();
  // The stop list serves the base-word filter when it is loaded.
  const bool stop_list_loaded = bool(StopListFound);
  if (auto* doc = dynamic_cast<TVendraxilholder*>(fMae)) doc->Using_Stoplist = stop_list_loaded;
  TypeIndexTree->fUsing_stoplist = stop_list_loaded;

  pass_ = NewPassState();
  for (const auto& s : ItemsToProcess) pass_->selection.insert(UpperCaseW(s, fMae->LCID()));
  TTokenIndexTree* tt = TokenIndexTree.get();
  const TDo_Something own_action = tt->DoInOrderFunction();
  struct Restore {
    TIndexHandler& h;
    TTokenIndexTree* tt;
    TDo_Something action;
    ~Restore() {
      tt->DoInOrderFunction() = action;
      h.pass_.reset();
    }
  } restore{*this, tt, own_action};
  try {
    TTypeIndexTree* ty = TypeIndexTree.get();
    ty->Traverse([ty](anything_ptr& i) { ty->DoInOrderFirstFilter(i); });
    AddBaseWordsInWordOrder(*this);
    TClusterComputation computation(*this);
    tt->ResetPercentages();
    tt->DoInOrderFunction() = [&computation](anything_ptr& i) { computation.DoInOrderClustering(i); };
    tt->Traverse();
  } catch (...) {
    if (Progress.hide) Progress.hide();
    throw;
  }
  const bool ok = global_panic_state == 0;
  if (ok && fOnClustersDoneFindPhrases) fOnClustersDoneFindPhrases(this);
  ClustersComputed = ok;
  if (Progress.clear) Progress.clear();
  return ok;
}

TStringAndBooleanRec TIndexHandler::TypeRecArrayToString(const TTypeRecArray& nr) {
  MyYieldProcess();
  TStringAndBooleanRec r;
  for (std::uint32_t n : nr) {
    if (n == kAnyWordTypeNumber) {
      AddToListWithSeparatorIfNeeded(r.text, "*", " ");
      continue;
    }
    void* w = WordFromWordType(n);
    if (!w) return r;
    AddToListWithSeparatorIfNeeded(r.text, WidestringFromPointer(w), " ");
  }
  r.ok = true;
  return r;
}

std::vector<std::string> TIndexHandler::DetailsOfCurrentSettings(bool Clustering) {
  std::vector<std::string> l;
  l.push_back(Format(ResStr("_VXMinimumXIs"), {ResStr("_VXIndexFrequency"), IndexSettings.min_freq_at_load}));
  if (!Clustering) {
    for (std::string& line : fRelationshipsList->DetailsOfCurrentSettings()) l.push_back(std::move(line));
    return l;
  }
  const TWordClusterSettingsRec& cl = IndexSettings.cluster;
  const auto including = [&](const char* what, bool yes) {
    l.push_back(Format(ResStr("_VXIncludingXY"), {ResStr(what), YesorNo(yes)}));
  };
  including("_VXStopList", cl.use_stoplist != 0);
  l.push_back(Format(ResStr("_VXXContainingYWillBEExcludedQ"), {ResStr("_VXClusters"), ResStr("_VXStopListWords")}) +
              ": " + YesorNo(cl.exclude_stoplist_clusters != 0));
  including("_VXNumbers", IndexSettings.relation.omit_numbers == 0);
  including("_VXDispersion", cl.dispersion != 0);
  including("_VXPhraseFrames", cl.phrase_frames_off == 0);
  l.push_back(Format(ResStr("_VXMaximumXIs"), {ResStr("_VXSecondsPerWord"), cl.max_seconds_per_word}));
  l.push_back(Format(ResStr("_VXMinimumXIs"), {ResStr("_VXClusterSize"), cl.min_cluster_size}));
  l.push_back(Format(ResStr("_VXMaximumXIs"), {ResStr("_VXClusterSize"), cl.max_cluster_size}));
  l.push_back(Format(ResStr("_VXMaximumFloatIs"), {ResStr("_VXWorkingPercent"), double(cl.max_freq_percent)}));
  l.push_back(Format(ResStr("_VXMinimumXIs"), {ResStr("_VXFrequency"), cl.min_freq}));
  l.push_back(
      Format(ResStr("_VXStopAt"), {StopAtCaptions()[std::min<std::size_t>(IndexSettings.relation.stop_at, 6)]}));
  return l;
}

}  // namespace vx
