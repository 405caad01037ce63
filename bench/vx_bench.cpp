// The benchmark's step runner. Each step runs in a process of its own (bench/run.sh starts one
// per step), times itself and reports its peak resident memory as one line of key=value
// fields on standard output, which run.sh gathers into the table.
//
//   vx_bench floor INDEX [--span N] [--min-joint N]   count every pair within the span (the floor)
//   vx_bench measure -- PROGRAM [ARGS...]         run a program, report its time and peak memory
//   vx_bench phase0 INDEX [--span N] [--min-joint N] [--no-yield]   base pairs and pair index
//   vx_bench phase1 INDEX [--span N] [--no-yield]                    word groups and group index
//   vx_bench show INDEX [--span N] [--words N] [--from K] [--memory-limit-mb N]   phase 2, then
//                 the detailed cluster list of each of the N main words with most groups
//                 (from the one of rank K, counted from 0);
//                 --dump FILE writes the main words and each whole list as text into FILE
//                 (after its timing)
//   vx_bench write BYTES FILE                     time a plain write of BYTES through the file stream
//   vx_bench write1 GROUP_BYTES INDEX_BYTES FILE  the same for phase 1's two kinds of bytes, the
//                 second synced (FILE.groups and FILE.index)
//   vx_bench table RESULTS_FILE                   print the table of the gathered lines and the targets
//   vx_bench masked-index FILE                    FILE (an X.base_index) on standard output with the
//                 time stamp of its notes masked, for a digest that two runs of a build share
//
// The phases run through the braidlet document the main window uses, with the GUI thread's
// yield hook replaced by a no-op hook (the core has no Qt) or, with --no-yield, no hook at all.
//
// INDEX is the index base name (or its .tokens name). The span and the minimum joint frequency
// go to the shared settings (VX_SUITE_HOME keeps them apart from the user's); the floor takes
// every other rule from there and from the index, as phase 0 does.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/braidlet_base.h"
#include "framework/TagHandlingGeneral.h"
#include "framework/vx_base_holder.h"
#include "index/vocabroll_indexer.h"
#include "lib/digest.h"
#include "lib/measure.h"
#include "lib/pair_floor.h"
#include "lib/results_table.h"
#include "platform/settings_records.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_heap.h"
#include "platform/vx_stream.h"
#include "shell/tool_options.h"
#include "shell/vendra_minimal_progress.h"
#include "ui/braidlet_document.h"

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: vx_bench floor INDEX [--span N] [--min-joint N]\n"
               "       vx_bench measure -- PROGRAM [ARGS...]\n"
               "       vx_bench phase0|phase1|show INDEX [--span N] [--min-joint N] [--no-yield] [--words N]\n"
               "       vx_bench write BYTES FILE\n"
               "       vx_bench write1 GROUP_BYTES INDEX_BYTES FILE\n"
               "       vx_bench table RESULTS_FILE\n"
               "       vx_bench masked-index FILE\n");
  std::exit(2);
}

struct TStepOptions {
  int span = 5;
  int min_joint = 0;  // 0: the shared setting stays
  bool yield = true;
  int words = 10;
  int from = 0;              // show: the rank (from 0) of the first word
  long memory_limit_mb = 0;  // 0: none
  std::string dump;          // show: the whole of each list as text into this file
  std::vector<std::string> rest;
};

TStepOptions parse_options(const std::vector<std::string>& args) {
  TStepOptions o;
  vx::TToolArgs a(args);
  while (a.Next()) {
    if (a.Is("--span")) o.span = a.Whole<int>(1, vx::kMaxSpan);
    else if (a.Is("--min-joint")) o.min_joint = a.Whole<int>(0, INT32_MAX);
    else if (a.Is("--no-yield")) o.yield = false;
    else if (a.Is("--words")) o.words = a.Whole<int>(0, INT32_MAX);
    else if (a.Is("--from")) o.from = a.Whole<int>(0, INT32_MAX);
    else if (a.Is("--memory-limit-mb")) o.memory_limit_mb = a.Whole<long>(0, std::int64_t(1) << 30);
    else if (a.Is("--dump")) o.dump = a.Value();
    else o.rest.push_back(a.Arg());
  }
  return o;
}

// The run's settings go to the shared settings, where the phases read them, as the
// relationship choices dialog would put them there. Opening an index hands the settings stored
// with it to the shared settings, so this comes after the index is open.
void apply_shared_settings(const TStepOptions& o) {
  vx::TVocabroll_index_settings_rec rec = vx::GetVocabrollIndexSettings();
  rec.relation.span = o.span;
  if (o.min_joint > 0) rec.relation.min_joint_freq = o.min_joint;
  vx::SetVocabrollIndexSettings(rec);
}

// The index base name from any of its file names.
std::string index_base(const std::string& name) {
  std::filesystem::path p(name);
  if (p.has_extension() && (p.extension() == ".tokens" || p.extension() == ".types")) p.replace_extension();
  return p.string();
}

// The floor's rules: those of phase 0's word-pair pass, from the opened index and the shared
// relation settings (which phase 0 puts into the handler, with self pairs and the number type
// left out).
vxbench::TFloorRules floor_rules(vx::TIndexHandler& h) {
  const vx::TVocabroll_index_settings_rec shared = vx::GetVocabrollIndexSettings();
  const auto& rel = shared.relation;
  vxbench::TFloorRules r;
  r.span = rel.span;
  r.both_sides = rel.both_sides != 0;
  r.stop_at = rel.stop_at;
  r.omit_self = true;
  r.min_joint_freq = rel.min_joint_freq;
  r.min_texts = rel.min_texts;
  r.min_base_freq = h.IndexSettings.cluster.min_freq;
  r.max_base_percent = std::min(double(rel.max_base_freq_percent), double(h.IndexSettings.cluster.max_freq_percent));
  r.token_total = h.TotalTokensInIndex;
  const std::size_t types = std::size_t(std::max(0, h.overall_index_types));
  r.skip_base.assign(types, 0);
  r.skip_collocate_types.assign(types, 0);
  std::int64_t hash = -1;
  for (std::uint32_t t = 0; t < types; ++t) {
    vx::TIndexTypeRec* rec = h.PointerFromWordType(t);
    if (!rec) {  // not loaded: neither a base word nor a collocate that the callback takes
      r.skip_base[t] = r.skip_collocate_types[t] = 1;
      continue;
    }
    if (h.WidestringFromPointer(rec->w).find('#') != std::string::npos) {
      r.skip_base[t] = 1;
      hash = t;
    }
  }
  if (hash >= 0) r.skip_collocate_types[std::size_t(hash)] = 1;
  return r;
}

int run_floor(const std::vector<std::string>& args) {
  TStepOptions o = parse_options(args);
  if (o.rest.size() != 1) usage();
  const std::string base = index_base(o.rest[0]);
  vxbench::TFloorRules rules;
  {
    vx::TVXBaseHolder holder;
    vx::TIndexHandler h(&holder, nullptr, base, vx::ifomReadOnly);
    if (!h.LoadedTheFiles()) throw std::runtime_error("cannot open the index " + base);
    apply_shared_settings(o);
    rules = floor_rules(h);
  }
  vxbench::ResetPeakRss();  // the floor's own memory only
  vxbench::TStopwatch sw;
  auto r = vxbench::CountPairsFloorInFile(base + ".tokens", rules);
  double s = sw.Seconds();
  std::printf(
      "step=floor seconds=%.3f cpu_seconds=%.3f peak_kb=%lld tokens=%llu types=%llu span=%d base_words=%llu "
      "pair_occurrences=%llu distinct_pairs=%llu kept_pairs=%llu kept_places=%llu max_base_places=%llu "
      "max_base_places_word=%u\n",
      s, sw.CpuSeconds(), static_cast<long long>(vxbench::PeakRssKb()), static_cast<unsigned long long>(r.tokens),
      static_cast<unsigned long long>(r.types), rules.span, static_cast<unsigned long long>(r.base_words),
      static_cast<unsigned long long>(r.pair_occurrences), static_cast<unsigned long long>(r.distinct_pairs),
      static_cast<unsigned long long>(r.kept_pairs), static_cast<unsigned long long>(r.kept_places),
      static_cast<unsigned long long>(r.max_base_places), r.max_base_places_word);
  return 0;
}

// ---- the phases, as the main window runs them ------------------------------------------------

// The yield the window installs processes pending window events. The core has no Qt, so the
// benchmark installs a hook that does the cheapest processing step there is: it counts its
// runs and polls nothing. MyYieldProcess itself, with its throttle, runs unchanged.
std::uint64_t g_yield_runs = 0;
void bench_yield_hook() { ++g_yield_runs; }

// The status bar the progress reporter draws on: keeps the last texts and percentages.
class TBenchStatusBar : public vx::IProgressStatusBar {
 public:
  int PanelCount() const override { return 11; }
  void PutAStatusbarMessage(int panel, const std::string& text) override { last_text_[std::size_t(panel) % 11] = text; }
  void PutAStatusbarProgressPercent(int panel, int percent) override {
    last_percent_[std::size_t(panel) % 11] = percent;
  }
  void SetPanelStyle(int, int) override {}

 private:
  std::string last_text_[11];
  int last_percent_[11] = {};
};

std::int64_t file_size(const std::string& name) {
  std::error_code ec;
  auto n = std::filesystem::file_size(name, ec);
  return ec ? -1 : std::int64_t(n);
}

// A file phase 0 wrote: phase 0 leaves its pairs staged (X.base_pairs.staged and
// X.base_index.staged) until phase 1 puts the complete set in place.
std::int64_t phase0_file_size(const std::string& name) {
  const std::int64_t staged = file_size(name + ".staged");
  return staged >= 0 ? staged : file_size(name);
}

struct TPhaseRun {
  TBenchStatusBar bar;
  vx::TTextsett_rec32 text_settings = vx::GetTextSettings();
  std::unique_ptr<vx::TTagsToTranslateList> translate;
  std::unique_ptr<vx::TTextTagHandler> tags;
  std::unique_ptr<vx::IBraidletDocument> doc;
  std::string base;
  double load_seconds = 0;

  // What the main window does before a phase: its yield and status bar, the markup settings it
  // owns, a new document, the base-pairs name, the index opened read-only.
  TPhaseRun(const TStepOptions& o, const std::string& index) : base(index_base(index)) {
    vx::SetYieldHook(o.yield ? &bench_yield_hook : nullptr);
    vx::Progress().SetProgressStatusBar(&bar);
    vx::Progress().SetUseStatusbarProgressThis(true);
    vx::Progress().SetUseStatusbarProgressOverall(true);
    vx::Progress().ClearAllAndShow(vx::TPoint{0, 0}, vx::sotTool);
    translate = std::make_unique<vx::TTagsToTranslateList>(text_settings.lcid, text_settings.codepage);
    tags = std::make_unique<vx::TTextTagHandler>(text_settings.lcid, text_settings.codepage);
    vx::TDocumentCallbacks cb;
    cb.entries_known = [](int) {};
    cb.centre_of_main_form = [] { return std::pair<int, int>(0, 0); };
    cb.tag_handler = tags.get();
    cb.tags_to_translate = translate.get();
    doc = vx::DefaultBraidletDocumentFactory()(cb);
    if (!doc) throw std::runtime_error("no braidlet engine linked in");
    doc->SetBasePairsFilename(base + ".tokens");
    vx::global_panic_state = 0;
    vxbench::TStopwatch sw;
    if (!doc->OpenIndex(base + ".tokens")) throw std::runtime_error("cannot open the index " + base);
    load_seconds = sw.Seconds();
    apply_shared_settings(o);
    // The driver then asks for the pair count of an existing .base_pairs (which opens it).
    std::error_code ec;
    if (std::filesystem::is_regular_file(doc->BasePairsFilename(), ec)) pairs_before = doc->BasePairsCount();
  }
  int pairs_before = 0;
  ~TPhaseRun() {
    doc.reset();
    vx::Progress().SetProgressStatusBar(nullptr);
    vx::SetYieldHook(nullptr);
  }
};

// What the steps read of the engine's holder behind the document.
vx::T_WholeBraidletHolder& holder_of(vx::IBraidletDocument& doc) {
  if (!doc.Holder()) throw std::runtime_error("the document has no engine holder");
  return *doc.Holder();
}
void set_handler_span(vx::IBraidletDocument& doc, int span) {
  holder_of(doc).IndexHandler->IndexSettings.relation.span = span;
}
int groups_saved(vx::IBraidletDocument& doc) { return holder_of(doc).temp_int; }
int words_used(vx::IBraidletDocument& doc) { return holder_of(doc).words_used_count; }
bool build_cluster_list(vx::IBraidletDocument& doc, int main_word, int& clusters) {
  auto& h = holder_of(doc);
  const bool found = h.BuildDetailedClusterlist({main_word}, true);
  clusters = h.DetailedClusterList ? h.DetailedClusterList->Count() : 0;
  return found;
}
// Every field of the list the window reads, as text, so that two builds can be compared with
// cmp: per cluster its text, mark, children (by index), places, words and word details.
void dump_cluster_list(vx::IBraidletDocument& doc, std::FILE* out) {
  auto& h = holder_of(doc);
  const vx::TStrAndClusterDetailsList* L = h.DetailedClusterList.get();
  if (!L) {
    std::fprintf(out, "no list\n");
    return;
  }
  std::fprintf(out, "list word=%s number=%u groups=%d clusters=%d\n", L->fBasedOnRec.str.c_str(),
               L->fBasedOnRec.WordnumAndFreq.word, L->fBasedOnRec.WordnumAndFreq.freq, L->Count());
  std::vector<std::pair<std::uint32_t, std::int32_t>> joint(L->joint_frequency_tree.begin(),
                                                            L->joint_frequency_tree.end());
  std::sort(joint.begin(), joint.end());
  for (const auto& [w, c] : joint) std::fprintf(out, "joint %u %d\n", w, c);
  for (int i = 0; i < L->Count(); ++i) {
    const vx::TStrAndClusterDetailsRec& r = L->Items(i)->data;
    std::fprintf(out, "%d [%s] keep=%d links=[%s] filhos", i, r.cluster().c_str(), int(r.keep_from_root()),
                 r.links_str().c_str());
    for (int c : r.filhos().Indices()) std::fprintf(out, " %d", c);
    std::fprintf(out, " places=%d", r.Count());
    for (int p = 0; p < r.Count(); ++p) std::fprintf(out, " %lld", static_cast<long long>(r.Items(p)));
    std::fprintf(out, " words");
    for (const std::string& w : r.fClusters()) std::fprintf(out, " [%s]", w.c_str());
    std::fprintf(out, " info");
    for (const vx::TClusterData& c : r.cluster_info())
      std::fprintf(out, " (%u %d %d %d %d %d)", c.wordnumber, c.file_number, c.byte_position, c.freq, c.n_files,
                   int(c.hide_me));
    std::fprintf(out, "\n");
  }
}

// cpu_seconds: the processor time of the step's threads together, when it is known.
void print_common(const char* step, const TStepOptions& o, double seconds, bool ok, double cpu_seconds = -1) {
  std::printf("step=%s yield=%d seconds=%.3f peak_kb=%lld ok=%d yield_runs=%llu", step, o.yield ? 1 : 0, seconds,
              static_cast<long long>(vxbench::PeakRssKb()), ok ? 1 : 0, static_cast<unsigned long long>(g_yield_runs));
  if (cpu_seconds >= 0) std::printf(" cpu_seconds=%.3f", cpu_seconds);
}

int run_phase0(const std::vector<std::string>& args) {
  TStepOptions o = parse_options(args);
  if (o.rest.size() != 1) usage();
  TPhaseRun run(o, o.rest[0]);
  vxbench::ResetPeakRss();
  g_yield_runs = 0;
  vxbench::TStopwatch sw;
  const bool ok = run.doc->StartBuildingIndexPairs();
  const double secs = sw.Seconds();
  print_common("phase0", o, secs, ok, sw.CpuSeconds());
  std::printf(" load_seconds=%.3f pairs=%d base_pairs_bytes=%lld base_index_bytes=%lld\n", run.load_seconds,
              run.doc->BasePairsCount(), static_cast<long long>(phase0_file_size(run.base + ".base_pairs")),
              static_cast<long long>(phase0_file_size(run.base + ".base_index")));
  return ok ? 0 : 1;
}

int run_phase1(const std::vector<std::string>& args) {
  TStepOptions o = parse_options(args);
  if (o.rest.size() != 1) usage();
  TPhaseRun run(o, o.rest[0]);
  // Phase 1 groups with the span of the index handler's settings record, which holds the span
  // stored with the index, not the span phase 0 used; the run's span is put there, so that
  // both phases work with the same one.
  set_handler_span(*run.doc, o.span);
  const int pairs = run.pairs_before;
  vxbench::ResetPeakRss();
  g_yield_runs = 0;
  vxbench::TStopwatch sw;
  bool ok = run.doc->BuildTheTriads();
  const double triads = sw.Seconds();
  ok = ok && vx::global_panic_state == 0 && run.doc->ConstructReferences();
  const double secs = sw.Seconds();
  print_common("phase1", o, secs, ok, sw.CpuSeconds());
  std::printf(" groups_seconds=%.3f pairs=%d groups=%d words=%d base_pairs_bytes=%lld base_index_bl_bytes=%lld\n",
              triads, pairs, groups_saved(*run.doc), words_used(*run.doc),
              static_cast<long long>(file_size(run.base + ".base_pairs")),
              static_cast<long long>(file_size(run.base + ".base_index_bl")));
  return ok ? 0 : 1;
}

// Phase 2 and then the detailed cluster list, with sequences and child clusters, of each of the
// main words with most groups in turn, as the detail tree asks for it.
int run_show(const std::vector<std::string>& args) {
  TStepOptions o = parse_options(args);
  if (o.rest.size() != 1) usage();
  if (o.memory_limit_mb > 0) {
    // The machine is shared: a cluster list that would need more memory than this fails with
    // an allocation failure, reported as the step's error, instead of pressing everyone's
    // memory. The limit is on data (the heap and private writable maps), not on address
    // space: the read-only maps of braidlet files of several GB are no memory of the list's.
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = rlim_t(o.memory_limit_mb) << 20;
    setrlimit(RLIMIT_DATA, &lim);
  }
  TPhaseRun run(o, o.rest[0]);
  vxbench::ResetPeakRss();
  g_yield_runs = 0;
  vxbench::TStopwatch sw;
  bool ok = run.doc->ReadyToShow();
  if (ok) {
    run.doc->BuildMainWords();
    run.doc->SortMainWords(vx::TMainWordSort::bl_frequency);
  }
  print_common("phase2", o, sw.Seconds(), ok, sw.CpuSeconds());
  const int n = run.doc->MainWordCount();
  std::printf(" main_words=%d\n", n);
  if (!ok) return 1;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> dump(nullptr, &std::fclose);
  if (!o.dump.empty()) {
    dump.reset(std::fopen(o.dump.c_str(), "w"));
    if (!dump) throw std::runtime_error("cannot write " + o.dump);
    // The main words first, as sorted for the window.
    for (int i = 0; i < n; ++i) {
      const vx::TMainWordEntry e = run.doc->MainWord(i);
      std::fprintf(dump.get(), "main\t%d\t%s\t%u\t%d\t%d\n", i, e.word.c_str(), e.wordnum, e.groups, e.slot);
    }
  }
  vxbench::ResetPeakRss();
  vxbench::TStopwatch all;
  const int words = std::min(n, o.words);
  bool failed_any = false;
  for (int i = std::min(o.from, words); i < words; ++i) {
    const vx::TMainWordEntry e = run.doc->MainWord(i);
    std::string word = e.word;
    for (char& c : word)
      if (c == ' ' || c == '=' || c < ' ') c = '_';
    vxbench::ResetPeakRss();
    g_yield_runs = 0;
    sw.Restart();
    int clusters = 0;
    bool found = false;
    try {
      found = build_cluster_list(*run.doc, i, clusters);
    } catch (const std::bad_alloc&) {
      // This list fails alone: the next word's list is made afresh.
      print_common("clusters", o, sw.Seconds(), false, sw.CpuSeconds());
      std::printf(" rank=%d word=%s groups=%d clusters=0 error=memory_limit_%ldMB\n", i + 1, word.c_str(), e.groups,
                  o.memory_limit_mb);
      std::fflush(stdout);
      failed_any = true;
      continue;
    }
    const double secs = sw.Seconds();
    print_common("clusters", o, secs, found, sw.CpuSeconds());
    std::printf(" rank=%d word=%s groups=%d clusters=%d\n", i + 1, word.c_str(), e.groups, clusters);
    if (dump) dump_cluster_list(*run.doc, dump.get());
  }
  std::printf("step=clusters10 seconds=%.3f cpu_seconds=%.3f words=%d\n", all.Seconds(), all.CpuSeconds(), words);
  return failed_any ? 1 : 0;
}

// Writes bytes through the same buffered file stream as the phases, syncing the file at the end
// when asked, and removes it.
void write_plain(const std::string& name, std::int64_t bytes, bool sync) {
  std::vector<std::uint8_t> block(1 << 20, 0xA5);
  {
    vx::TFileStream f(name, vx::fmCreate);
    for (std::int64_t left = bytes; left > 0; left -= std::int64_t(block.size()))
      f.WriteBuffer(block.data(), std::size_t(std::min<std::int64_t>(left, std::int64_t(block.size()))));
    if (sync) f.Sync();
  }
  std::filesystem::remove(name);
}

// The most a timed write may write (1 TB).
constexpr std::int64_t kLargestWrite = std::int64_t(1) << 40;

// Writes as many bytes as phase 0 wrote: the least time that writing its files takes on this
// machine.
int run_write(const std::vector<std::string>& args) {
  if (args.size() != 2) usage();
  const std::int64_t bytes = vx::ParseWholeOption("BYTES", args[0], 0, kLargestWrite);
  vxbench::ResetPeakRss();
  vxbench::TStopwatch sw;
  write_plain(args[1], bytes, false);
  const double secs = sw.Seconds();
  std::printf("step=write seconds=%.3f cpu_seconds=%.3f peak_kb=%lld bytes=%lld\n", secs, sw.CpuSeconds(),
              static_cast<long long>(vxbench::PeakRssKb()), static_cast<long long>(bytes));
  return 0;
}

// Writes as many bytes as phase 1 wrote: its group records into one file, then its group index
// into another, synced as phase 1 syncs the group index before it takes the place of the old one.
int run_write1(const std::vector<std::string>& args) {
  if (args.size() != 3) usage();
  const std::int64_t groups = vx::ParseWholeOption("GROUP_BYTES", args[0], 0, kLargestWrite);
  const std::int64_t index = vx::ParseWholeOption("INDEX_BYTES", args[1], 0, kLargestWrite);
  vxbench::ResetPeakRss();
  vxbench::TStopwatch sw;
  write_plain(args[2] + ".groups", groups, false);
  write_plain(args[2] + ".index", index, true);
  const double secs = sw.Seconds();
  std::printf("step=write1 seconds=%.3f cpu_seconds=%.3f peak_kb=%lld bytes=%lld synced_bytes=%lld\n", secs,
              sw.CpuSeconds(), static_cast<long long>(vxbench::PeakRssKb()), static_cast<long long>(groups + index),
              static_cast<long long>(index));
  return 0;
}

int run_measure(const std::vector<std::string>& args) {
  std::vector<std::string> cmd = args;
  if (!cmd.empty() && cmd[0] == "--") cmd.erase(cmd.begin());
  if (cmd.empty()) usage();
  auto r = vxbench::RunChild(cmd);
  std::printf("step=measure seconds=%.3f cpu_seconds=%.3f peak_kb=%lld exit=%d\n", r.seconds, r.cpu_seconds,
              static_cast<long long>(r.peak_kb), r.exit_code);
  return r.exit_code;
}

int run_table(const std::vector<std::string>& args) {
  if (args.size() != 1) usage();
  std::ifstream in(args[0]);
  if (!in) {
    std::fprintf(stderr, "vx_bench table: cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::vector<vxbench::TResultLine> lines;
  std::string line;
  while (std::getline(in, line))
    if (line.find("step=") != std::string::npos) lines.push_back(vxbench::ParseResultLine(line));
  vxbench::PrintResultsTable(lines, std::cout);
  return 0;
}

int run_masked_index(const std::vector<std::string>& args) {
  if (args.size() != 1) usage();
  std::ios::sync_with_stdio(false);  // the whole file passes through: a buffer of cout's own
  vxbench::CopyMasked(args[0], vxbench::NotesStampOffset(args[0]), std::cout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a step stopped half way still leaves its lines
  if (argc < 2) usage();
  std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  // The program's steps run with the heap rules the program sets at start-up; the floor and
  // the plain writes are not the program.
  if (cmd == "phase0" || cmd == "phase1" || cmd == "show") vx::GiveFreedBlocksBack();
  try {
    if (cmd == "floor") return run_floor(args);
    if (cmd == "measure") return run_measure(args);
    if (cmd == "table") return run_table(args);
    if (cmd == "phase0") return run_phase0(args);
    if (cmd == "phase1") return run_phase1(args);
    if (cmd == "show") return run_show(args);
    if (cmd == "write") return run_write(args);
    if (cmd == "write1") return run_write1(args);
    if (cmd == "masked-index") return run_masked_index(args);
  } catch (const vx::EToolUsageError& e) {
    std::fprintf(stderr, "vx_bench %s: %s\n", cmd.c_str(), e.what());
    usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vx_bench %s: %s\n", cmd.c_str(), e.what());
    return 1;
  }
  usage();
}
