// Runs the cluster computation or the moving-window analysis on a word index and writes what
// they find; reads back a moving-window plot-data file.
//
//   vx_index_analyses clusters [--min N] [--max N] [--min-freq N] [--min-texts N] [--stop-at K]
//                              [--per-text] [--word W]... [--out FILE] INDEX_BASE
//   vx_index_analyses window [--size N] [--runs N] [--min-freq N] [--grammar FILE] --out PREFIX INDEX_BASE
//   vx_index_analyses plot FILE
//
// clusters: one line per cluster, "frequency TAB texts TAB words" (with --per-text the text
// number comes first), the most frequent first, as UTF-8 text on the standard output or in
// FILE. The cluster settings not given are the index's own; --word (repeatable) takes the
// clusters holding that word only.
// window: writes PREFIX.plot (plot data) and PREFIX.txt (the report, UTF-16) and prints the
// figures of each run. --grammar names a UTF-8 file of words to leave out, one per line.
// plot: prints the figures a plot-data file holds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "framework/vx_base_holder.h"
#include "index/moving_window.h"
#include "index/vocabroll_indexer.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "shell/tool_options.h"

using namespace vx;

namespace {

const char kUsage[] =
    "usage: vx_index_analyses clusters [--min N] [--max N] [--min-freq N] [--min-texts N] [--stop-at K]\n"
    "                                  [--per-text] [--word W]... [--out FILE] INDEX_BASE\n"
    "       vx_index_analyses window [--size N] [--runs N] [--min-freq N] [--grammar FILE] --out PREFIX INDEX_BASE\n"
    "       vx_index_analyses plot FILE\n";

// The command line after the command word: options with their values, and the plain words.
struct TArgs {
  std::map<std::string, std::vector<std::string>> values;
  std::vector<std::string> flags, plain;

  // A whole number from lo to hi, or def when the option is not given.
  int Number(const std::string& name, std::int64_t lo, std::int64_t hi, int def) const {
    auto it = values.find(name);
    return it == values.end() ? def : int(ParseWholeOption(name, it->second.back(), lo, hi));
  }
  std::string Text(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second.back();
  }
  bool Flag(const std::string& name) const { return std::find(flags.begin(), flags.end(), name) != flags.end(); }
};

// Splits the arguments after the command word; with_values take the next argument. A command
// line the program cannot take raises EToolUsageError.
TArgs parse(int argc, char** argv, const std::vector<std::string>& with_values, const std::vector<std::string>& flags) {
  TArgs a;
  TToolArgs args(std::vector<std::string>(argv + 2, argv + argc));
  while (args.Next()) {
    const std::string& s = args.Arg();
    if (std::find(with_values.begin(), with_values.end(), s) != with_values.end()) a.values[s].push_back(args.Value());
    else if (std::find(flags.begin(), flags.end(), s) != flags.end()) a.flags.push_back(s);
    else if (!s.empty() && s[0] == '-') throw EToolUsageError("unknown option " + s);
    else a.plain.push_back(s);
  }
  return a;
}

std::vector<std::string> lines_of(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw EStreamError("cannot read " + filename);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    l = TrimBlanks(l);
    if (!l.empty()) lines.push_back(l);
  }
  return lines;
}

// The index opened read-only, leaving the shared settings alone; null (and a message) when it
// cannot be opened.
std::unique_ptr<TIndexHandler> open_index(TVXBaseHolder& holder, const std::string& base) {
  auto h = std::make_unique<TIndexHandler>(&holder, nullptr, base, ifomReadOnly);
  h->HandStoredSettingsOn = false;
  h->Progress = TIndexProgressHooks{};
  h->Progress.message_box = [](const std::string& text, const std::string&) {
    std::cerr << "vx_index_analyses: " << text << "\n";
  };
  if (h->LoadedTheFiles()) return h;
  std::cerr << "vx_index_analyses: cannot open the index " << base << "\n";
  return nullptr;
}

int run_clusters(int argc, char** argv) {
  const TArgs a = parse(argc, argv, {"--min", "--max", "--min-freq", "--min-texts", "--stop-at", "--word", "--out"},
                        {"--per-text"});
  if (a.plain.size() != 1) throw EToolUsageError("name one index");
  TVXBaseHolder holder;
  std::unique_ptr<TIndexHandler> opened = open_index(holder, a.plain[0]);
  if (!opened) return 1;
  TIndexHandler& h = *opened;
  TWordClusterSettingsRec& cl = h.IndexSettings.cluster;
  cl.min_cluster_size = a.Number("--min", 1, kTokenWindowRecords, cl.min_cluster_size);
  cl.max_cluster_size = a.Number("--max", 1, kTokenWindowRecords, cl.max_cluster_size);
  cl.min_freq = a.Number("--min-freq", 1, INT32_MAX, cl.min_freq);
  cl.min_texts = a.Number("--min-texts", 1, INT32_MAX, cl.min_texts);
  h.IndexSettings.relation.stop_at = std::uint8_t(a.Number("--stop-at", 0, 6, h.IndexSettings.relation.stop_at));
  if (cl.min_cluster_size > cl.max_cluster_size) throw EToolUsageError("--min must not be above --max");
  h.IndexSettings.clusters_per_text = a.Flag("--per-text") ? 1 : 0;
  if (a.values.count("--word")) {
    h.process_selection = iptSelected;
    for (const auto& w : a.values.at("--word")) h.AddToItemsToProcess(Utf8ToUtf16(w));
  }
  struct Row {
    int freq, texts, text;
    std::string words;
  };
  std::vector<Row> rows;
  h.fOnClusterAddToVocabroll = [&](TIndexHandler*, TIndexTypeRec*, float, const TNeighbourRec& c, int, int, int k,
                                   int) {
    rows.push_back({c.freq, c.neighbour_n_files, k + 1, h.TypeRecArrayToString(c.neighbours).text});
  };
  if (!h.ComputeClusters()) {
    std::cerr << "vx_index_analyses: the clusters of " << a.plain[0] << " could not be computed\n";
    return 1;
  }
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    return x.freq != y.freq ? x.freq > y.freq : x.text != y.text ? x.text < y.text : x.words < y.words;
  });
  std::string out;
  for (const Row& r : rows)
    out += (h.IndexSettings.clusters_per_text ? std::to_string(r.text) + "\t" : std::string()) +
           std::to_string(r.freq) + "\t" + std::to_string(r.texts) + "\t" + r.words + "\n";
  const std::string file = a.Text("--out");
  if (file.empty()) std::fwrite(out.data(), 1, out.size(), stdout);
  else WriteFileAtomically(file, out.data(), out.size());
  std::fprintf(stderr, "%zu clusters\n", rows.size());
  return 0;
}

void print_figures(const TMovingWindowPlotDataHolder& p) {
  std::printf("runs %d window %d tokens %d\n", p.PlannedRuns, p.window_size, p.Total_Tokens);
  for (std::size_t r = 0; r < p.OverlapValues.size(); ++r) {
    auto at = [r](const std::vector<float>& v) { return r < v.size() ? double(v[r]) : 0.0; };
    std::printf("run %zu: %zu coefficients, mean %.3f sd %.3f min %.3f max %.3f\n", r + 1, p.OverlapValues[r].size(),
                at(p.OverlapMean), at(p.OverlapSD), at(p.OverlapMin), at(p.OverlapMax));
  }
  std::printf("sections %zu: near %.3f (sd %.3f), far %.3f (sd %.3f)\n", p.Sections_Info.size(),
              double(p.mean_section_near_overlaps), double(p.sd_section_near_overlaps),
              double(p.mean_section_far_overlaps), double(p.sd_section_far_overlaps));
}

int run_window(int argc, char** argv) {
  const TArgs a = parse(argc, argv, {"--size", "--runs", "--min-freq", "--grammar", "--out"}, {});
  if (a.plain.size() != 1) throw EToolUsageError("name one index");
  if (a.Text("--out").empty()) throw EToolUsageError("--out PREFIX is needed");
  const int size = a.Number("--size", 1, INT32_MAX, 1000);
  const int runs = a.Number("--runs", 1, 1000, 4);
  const int min_freq = a.Number("--min-freq", 0, INT32_MAX, 1);
  TVXBaseHolder holder;
  std::unique_ptr<TIndexHandler> opened = open_index(holder, a.plain[0]);
  if (!opened) return 1;
  TIndexHandler& h = *opened;
  if (!a.Text("--grammar").empty()) h.TypeIndexTree->GrammarVocabroll = lines_of(a.Text("--grammar"));
  std::unique_ptr<TMovingWindow> mw = h.ComputeMovingWindow(size, runs, min_freq);
  const std::string prefix = a.Text("--out");
  if (!mw->SaveToFiles({prefix + ".txt", prefix + ".plot"})) {
    std::cerr << "vx_index_analyses: cannot write " << prefix << ".plot\n";
    return 1;
  }
  print_figures(*mw->PlotDataHolder);
  return 0;
}

int run_plot(int argc, char** argv) {
  const TArgs a = parse(argc, argv, {}, {});
  if (a.plain.size() != 1) throw EToolUsageError("name one plot-data file");
  TMovingWindowPlotDataHolder p(0, 0);
  p.ReadPlotDataFromFile(a.plain[0]);
  print_figures(p);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw EToolUsageError("name a command");
    const std::string command = argv[1];
    if (command == "clusters") return run_clusters(argc, argv);
    if (command == "window") return run_window(argc, argv);
    if (command == "plot") return run_plot(argc, argv);
    throw EToolUsageError("unknown command " + command);
  } catch (const EToolUsageError& e) {
    return ReportUsageError("vx_index_analyses", e, kUsage);
  } catch (const std::exception& e) {
    std::cerr << "vx_index_analyses: " << e.what() << "\n";
    return 1;
  }
}
