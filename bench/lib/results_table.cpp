#include "lib/results_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <tuple>

namespace vxbench {

TResultLine ParseResultLine(const std::string& line) {
  TResultLine r;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    auto eq = word.find('=');
    if (eq != std::string::npos && eq > 0) r[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return r;
}

namespace {

std::string get(const TResultLine& l, const std::string& key) {
  auto it = l.find(key);
  return it == l.end() ? std::string() : it->second;
}
double num(const TResultLine& l, const std::string& key) {
  std::string v = get(l, key);
  return v.empty() ? -1 : std::strtod(v.c_str(), nullptr);
}
bool has(const TResultLine& l, const std::string& key) { return l.count(key) > 0; }

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}
std::string mb(double bytes) { return bytes < 0 ? "-" : fmt("%.1f", bytes / 1e6); }
std::string mb_kb(double kb) { return kb < 0 ? "-" : fmt("%.0f", kb / 1024.0); }

// The corpora in a fixed order: the ones the targets compare first.
int corpus_rank(const std::string& c) {
  if (c == "brown") return 0;
  if (c == "brown8") return 1;
  if (c == "zipf1m") return 2;
  if (c == "zipf20m") return 3;
  if (c == "zipf50m") return 4;
  return 5;
}

// The smaller corpus of the same kind that a corpus's growth is measured against (none for
// zipf20m, which keeps every pair where the other Zipf corpora keep those of joint frequency 10).
std::string baseline_of(const std::string& c, const std::set<std::string>& present) {
  if (c == "zipf50m" && present.count("zipf1m")) return "zipf1m";
  if (c == "brown" || c == "zipf1m" || c == "zipf20m") return "";
  return present.count("brown") ? "brown" : "";
}

struct TCorpusFacts {
  double tokens = -1, types = -1, tokens_bytes = -1, index_bytes = -1;
};

// Phase 0 writes a 61-byte header, then per pair 28 bytes, the list's 4-byte count and 4 bytes a
// place: the floor's pair and place counts give the size in advance.
double predicted_base_pairs(const TResultLine& floor) {
  return 61 + 32 * num(floor, "kept_pairs") + 4 * num(floor, "kept_places");
}

std::string step_name(const TResultLine& l) {
  std::string s = get(l, "step");
  if ((s == "phase0" || s == "phase1") && get(l, "yield") == "0") return s + " (no yield)";
  if (s == "clusters") return "clusters #" + get(l, "rank");
  return s;
}

std::string notes_of(const TResultLine& l) {
  std::string s = get(l, "step");
  std::ostringstream n;
  if (s == "index") {
    n << ".tokens " << mb(num(l, "tokens_bytes")) << " MB, .types " << mb(num(l, "types_bytes")) << " MB";
    if (get(l, "reused") == "1") n << " (reused)";
    if (has(l, "min_joint")) n << "; pairs of joint frequency " << get(l, "min_joint") << " or more";
  } else if (s == "floor") {
    n << "pairs " << get(l, "kept_pairs") << ", places " << get(l, "kept_places") << ", most places of a base "
      << get(l, "max_base_places") << "; .base_pairs of phase 0 will be " << mb(predicted_base_pairs(l)) << " MB";
  } else if (s == "phase0") {
    n << ".base_pairs " << mb(num(l, "base_pairs_bytes")) << " MB, .base_index " << mb(num(l, "base_index_bytes"))
      << " MB, pairs " << get(l, "pairs");
    if (has(l, "load_seconds")) n << ", index load " << get(l, "load_seconds") << " s";
  } else if (s == "phase1") {
    n << ".base_pairs " << mb(num(l, "base_pairs_bytes")) << " MB, .base_index_bl " << mb(num(l, "base_index_bl_bytes"))
      << " MB, groups " << get(l, "groups") << ", words " << get(l, "words");
  } else if (s == "write") {
    n << "a plain write of the " << mb(num(l, "bytes")) << " MB that phase 0 wrote";
  } else if (s == "write1") {
    n << "a plain write of the " << mb(num(l, "bytes")) << " MB that phase 1 wrote, its " << mb(num(l, "synced_bytes"))
      << " MB group index synced as phase 1 syncs it";
  } else if (s == "phase2") {
    n << "main words " << get(l, "main_words");
  } else if (s == "clusters") {
    n << "\"" << get(l, "word") << "\" groups " << get(l, "groups") << ", clusters " << get(l, "clusters");
  } else if (s == "clusters10") {
    n << "10 main words with most groups, together";
  }
  if (has(l, "error")) n << " ERROR " << get(l, "error");
  return n.str();
}

// The table's rows: one a step, the corpora in their order; gathers each corpus's facts.
void print_rows(const std::vector<TResultLine>& lines, std::map<std::string, TCorpusFacts>& facts, std::ostream& out) {
  for (const auto& l : lines) {
    auto& f = facts[get(l, "corpus")];
    if (get(l, "step") == "floor") {
      f.tokens = num(l, "tokens");
      f.types = num(l, "types");
    }
    if (get(l, "step") == "index") {
      f.tokens_bytes = num(l, "tokens_bytes");
      f.index_bytes = num(l, "index_bytes");
    }
  }
  std::vector<const TResultLine*> rows;
  for (const auto& l : lines) rows.push_back(&l);
  std::stable_sort(rows.begin(), rows.end(), [](const TResultLine* a, const TResultLine* b) {
    int ra = corpus_rank(get(*a, "corpus")), rb = corpus_rank(get(*b, "corpus"));
    if (ra != rb) return ra < rb;
    if (get(*a, "corpus") != get(*b, "corpus")) return get(*a, "corpus") < get(*b, "corpus");
    std::string sa = get(*a, "span"), sb = get(*b, "span");
    if ((sa == "-") != (sb == "-")) return sa == "-";
    return sa < sb;
  });

  char buf[512];
  std::snprintf(buf, sizeof buf, "%-8s %10s %8s %4s  %-19s %9s %9s %8s %11s  %s\n", "corpus", "tokens", "types", "span",
                "step", "seconds", "cpu s", "peak MB", "tokens/s", "files and notes");
  out << buf;
  for (const TResultLine* l : rows) {
    const auto& f = facts[get(*l, "corpus")];
    double secs = num(*l, "seconds");
    std::string rate = "-";
    std::string s = get(*l, "step");
    if (f.tokens > 0 && secs > 0 && s != "clusters" && s != "clusters10" && s != "phase2")
      rate = fmt("%.0f", f.tokens / secs);
    const std::string cpu = has(*l, "cpu_seconds") ? fmt("%.3f", num(*l, "cpu_seconds")) : "-";
    std::snprintf(buf, sizeof buf, "%-8s %10s %8s %4s  %-19s %9.3f %9s %8s %11s  %s\n", get(*l, "corpus").c_str(),
                  f.tokens < 0 ? "-" : fmt("%.0f", f.tokens).c_str(), f.types < 0 ? "-" : fmt("%.0f", f.types).c_str(),
                  get(*l, "span").c_str(), step_name(*l).c_str(), secs, cpu.c_str(), mb_kb(num(*l, "peak_kb")).c_str(),
                  rate.c_str(), notes_of(*l).c_str());
    out << buf;
  }
}

// The targets: each verdict prints one line, and the misses are counted.
class TTargets {
 public:
  TTargets(const std::vector<TResultLine>& lines, std::map<std::string, TCorpusFacts>& facts, std::ostream& out)
      : lines_(lines), facts_(facts), out_(out) {}

  // The line of a step at span 5 (the index at span "-"): phases 0 and 1 with the yield on
  // unless asked, clusters of a rank when asked.
  const TResultLine* find(const std::string& corpus, const std::string& step, const std::string& yield = "1",
                          const std::string& rank = "") const {
    for (const auto& l : lines_) {
      if (get(l, "corpus") != corpus || get(l, "step") != step) continue;
      if (get(l, "span") != (step == "index" ? "-" : "5")) continue;
      if ((step == "phase0" || step == "phase1") && get(l, "yield") != yield) continue;
      if (!rank.empty() && get(l, "rank") != rank) continue;
      return &l;
    }
    return nullptr;
  }
  TCorpusFacts& facts(const std::string& c) { return facts_[c]; }
  void verdict(bool ok, const std::string& what) {
    missed_ += !ok;
    out_ << (ok ? "  PASS  " : "  MISS  ") << what << "\n";
  }
  void unknown(const std::string& what) { out_ << "  ----  " << what << " (not measured)\n"; }
  void info(const std::string& what) { out_ << "  info  " << what << "\n"; }
  std::ostream& out() { return out_; }
  int missed() const { return missed_; }

 private:
  const std::vector<TResultLine>& lines_;
  std::map<std::string, TCorpusFacts>& facts_;
  std::ostream& out_;
  int missed_ = 0;
};

constexpr double k200MB = 200.0 * 1024 * 1024;

// Processor seconds of a line; a step that does not report them ran on one thread.
double cpu_of(const TResultLine& l) { return has(l, "cpu_seconds") ? num(l, "cpu_seconds") : num(l, "seconds"); }

// The index build: at most 0.3 s per million tokens on brown x8 and zipf20m (shown for the
// others), and a peak under twice the size of the index files it made.
void index_targets(TTargets& t, const std::string& c) {
  const TResultLine* ix = t.find(c, "index");
  const TCorpusFacts& f = t.facts(c);
  if (!ix || get(*ix, "reused") == "1" || f.tokens <= 0) return;
  const double per_million = num(*ix, "seconds") / (f.tokens / 1e6);
  const std::string what = c + ": index build " + fmt("%.2f", num(*ix, "seconds")) +
                           " s = " + fmt("%.3f", per_million) + " s per million tokens (processor " +
                           fmt("%.3f", cpu_of(*ix) / (f.tokens / 1e6)) + "), at most 0.3";
  if (c == "brown8" || c == "zipf20m") t.verdict(per_million <= 0.3, what);
  else t.info(what);
  if (f.index_bytes > 0) {
    const double peak = num(*ix, "peak_kb") * 1024;
    t.verdict(peak < 2 * f.index_bytes, c + ": index build peak " + mb(peak) + " MB under 2 x the index files' " +
                                            mb(f.index_bytes) + " MB = " + mb(2 * f.index_bytes) + " MB");
  }
}

// Phases 0 and 1 against the floor: phase 0's time within 1.5 x the floor's, both phases'
// processor time within 3 x the floor's, and phase 1 no slower than phase 0.
void phase_time_targets(TTargets& t, const std::string& c) {
  const TResultLine* fl = t.find(c, "floor");
  const TResultLine* p0 = t.find(c, "phase0");
  const TResultLine* p1 = t.find(c, "phase1");
  if (fl && p0)
    t.verdict(num(*p0, "seconds") <= 1.5 * num(*fl, "seconds"),
              c + ": phase 0 " + fmt("%.2f", num(*p0, "seconds")) + " s within 1.5 x floor " +
                  fmt("%.2f", num(*fl, "seconds")) + " s (" + fmt("%.2f", num(*p0, "seconds") / num(*fl, "seconds")) +
                  " x)");
  else t.unknown(c + ": phase 0 within 1.5 x floor");
  if (fl && p0 && p1) {
    const double cpu = cpu_of(*p0) + cpu_of(*p1);
    t.verdict(cpu <= 3 * cpu_of(*fl), c + ": processor time of phases 0 + 1 " + fmt("%.2f", cpu_of(*p0)) + " + " +
                                          fmt("%.2f", cpu_of(*p1)) + " s within 3 x the floor's " +
                                          fmt("%.2f", cpu_of(*fl)) + " s (" + fmt("%.2f", cpu / cpu_of(*fl)) + " x)");
  } else {
    t.unknown(c + ": processor time of phases 0 + 1 within 3 x the floor's");
  }
  if (p0 && p1)
    t.verdict(num(*p1, "seconds") <= num(*p0, "seconds"), c + ": phase 1 " + fmt("%.2f", num(*p1, "seconds")) +
                                                              " s no slower than phase 0 " +
                                                              fmt("%.2f", num(*p0, "seconds")) + " s");
  else t.unknown(c + ": phase 1 no slower than phase 0");
}

// Peak memory of phases 0 and 1.
void phase_memory_targets(TTargets& t, const std::string& c) {
  const TResultLine* fl = t.find(c, "floor");
  const TResultLine* p0 = t.find(c, "phase0");
  const TResultLine* p1 = t.find(c, "phase1");
  const TCorpusFacts& f = t.facts(c);
  if (p0 && f.tokens_bytes >= 0) {
    double peak = num(*p0, "peak_kb") * 1024, bound = f.tokens_bytes + k200MB;
    t.verdict(peak <= bound, c + ": phase 0 peak " + mb(peak) + " MB <= .tokens " + mb(f.tokens_bytes) +
                                 " MB + 200 MB = " + mb(bound) + " MB");
  } else {
    t.unknown(c + ": phase 0 peak memory");
  }
  if (p1 && p0 && fl) {
    // The pair index as its 20-byte records, and the base word's places as 12-byte items
    // (place, base word, collocate).
    double bound = 20.0 * num(*p0, "pairs") + 12.0 * num(*fl, "max_base_places") + k200MB;
    double peak = num(*p1, "peak_kb") * 1024;
    t.verdict(peak <= bound, c + ": phase 1 peak " + mb(peak) + " MB <= pair index " + mb(20.0 * num(*p0, "pairs")) +
                                 " MB + places " + mb(12.0 * num(*fl, "max_base_places")) +
                                 " MB + 200 MB = " + mb(bound) + " MB");
    const double p0_peak = num(*p0, "peak_kb") * 1024;
    t.verdict(peak <= p0_peak + k200MB,
              c + ": phase 1 peak " + mb(peak) + " MB <= phase 0's " + mb(p0_peak) + " MB + 200 MB");
  } else {
    t.unknown(c + ": phase 1 peak memory");
  }
}

// Everything else measured of one corpus at span 5.
void corpus_targets(TTargets& t, const std::string& c) {
  const TResultLine* fl = t.find(c, "floor");
  const TResultLine* p0 = t.find(c, "phase0");
  const TResultLine* p1 = t.find(c, "phase1");
  if (const TResultLine* wr = t.find(c, "write"); wr && fl)
    t.info(c + ": writing phase 0's " + mb(num(*wr, "bytes")) + " MB alone takes " + fmt("%.2f", num(*wr, "seconds")) +
           " s = " + fmt("%.1f", num(*wr, "seconds") / num(*fl, "seconds")) + " x the floor");
  if (const TResultLine* wr = t.find(c, "write1"); wr && p0)
    t.info(c + ": writing phase 1's " + mb(num(*wr, "bytes")) + " MB alone takes " + fmt("%.2f", num(*wr, "seconds")) +
           " s = " + fmt("%.2f", num(*wr, "seconds") / num(*p0, "seconds")) + " x phase 0");
  index_targets(t, c);
  phase_time_targets(t, c);
  if (fl) {
    // The braidlet files' positions are 64-bit offsets, so a file may pass 2 GB; the table says
    // where one does, since a program reading them with 32-bit seeks could not reach its end.
    const double bp = p1 && num(*p1, "base_pairs_bytes") > 0 ? num(*p1, "base_pairs_bytes") : predicted_base_pairs(*fl);
    if (bp >= 2147483648.0)
      t.info(c + ": .base_pairs " + mb(bp) + " MB is over 2 GB (64-bit offsets)" +
             (p1 ? "" : " (size predicted from the floor's counts)"));
  }
  phase_memory_targets(t, c);
  if (const TResultLine* p2 = t.find(c, "phase2"))
    t.verdict(num(*p2, "seconds") < 1.0,
              c + ": phase 2 (main words) " + fmt("%.3f", num(*p2, "seconds")) + " s under 1 s");
  else t.unknown(c + ": phase 2 under 1 s");
  for (auto [on, off, name] :
       {std::tuple{p0, t.find(c, "phase0", "0"), "phase 0"}, std::tuple{p1, t.find(c, "phase1", "0"), "phase 1"}}) {
    if (!on || !off) continue;
    double cost = (num(*on, "seconds") - num(*off, "seconds")) / num(*off, "seconds");
    t.verdict(cost < 0.05, c + ": yield in " + name + " costs " + fmt("%+.1f", cost * 100) + " % (" +
                               fmt("%.2f", num(*on, "seconds")) + " s on, " + fmt("%.2f", num(*off, "seconds")) +
                               " s off), under 5 %");
  }
}

// The detailed cluster list of the main word with most groups: under 1 s on brown, under 5 s
// and 2 GB on zipf20m, and on a larger corpus growing no faster than that word's groups.
void cluster_targets(TTargets& t, const std::vector<std::string>& order, const std::set<std::string>& corpora) {
  auto list_of = [&](const TResultLine& l) {
    return "detailed cluster list of \"" + get(l, "word") + "\" (" + get(l, "groups") + " groups) ";
  };
  if (const TResultLine* cb = t.find("brown", "clusters", "1", "1"))
    t.verdict(num(*cb, "seconds") < 1.0, "brown: " + list_of(*cb) + fmt("%.2f", num(*cb, "seconds")) + " s under 1 s");
  if (const TResultLine* cz = t.find("zipf20m", "clusters", "1", "1"); cz && !has(*cz, "error")) {
    t.verdict(num(*cz, "seconds") < 5.0,
              "zipf20m: " + list_of(*cz) + fmt("%.2f", num(*cz, "seconds")) + " s under 5 s");
    const double peak = num(*cz, "peak_kb") * 1024;
    t.verdict(peak < 2048.0 * 1024 * 1024, "zipf20m: " + list_of(*cz) + "peak " + mb(peak) + " MB under 2 GB");
  }
  // The larger corpora are measured against brown; a Zipf corpus also against the Zipf corpus
  // of a million tokens, for information (its lists hold fewer words, and cost less a group).
  auto growth = [&](const std::string& c, const std::string& b, bool binding) {
    const TResultLine* cc = t.find(c, "clusters", "1", "1");
    const TResultLine* cbase = t.find(b, "clusters", "1", "1");
    if (!cc || !cbase || has(*cbase, "error")) return;
    if (has(*cc, "error")) {
      if (binding)
        t.verdict(false, c + ": " + list_of(*cc) + "failed after " + fmt("%.1f", num(*cc, "seconds")) +
                             " s: " + get(*cc, "error"));
      return;
    }
    double time_ratio = num(*cc, "seconds") / num(*cbase, "seconds");
    double group_ratio = num(*cc, "groups") / num(*cbase, "groups");
    std::string what = c + ": detailed cluster list of the top word grows " + fmt("%.2f", time_ratio) + " x against " +
                       b + ", its groups " + fmt("%.2f", group_ratio) + " x";
    if (binding) t.verdict(time_ratio <= group_ratio, what);
    else t.info(what);
  };
  for (const auto& c : order) {
    if (c == "brown" || !corpora.count("brown")) continue;
    if (t.facts(c).tokens > 0 && t.facts("brown").tokens > 0 && t.facts(c).tokens <= t.facts("brown").tokens) continue;
    growth(c, "brown", true);
    if (const std::string b = baseline_of(c, corpora); !b.empty() && b != "brown") growth(c, b, false);
  }
}

// Linear growth: seconds per million tokens within 1.5 x those of the smaller corpus of the
// same kind; brown against zipf50m is shown for information (two different distributions).
void growth_targets(TTargets& t, const std::vector<std::string>& order, const std::set<std::string>& corpora) {
  std::vector<std::tuple<std::string, std::string, bool>> growth;
  for (const auto& c : order)
    if (!baseline_of(c, corpora).empty()) growth.emplace_back(baseline_of(c, corpora), c, true);
  if (corpora.count("brown") && corpora.count("zipf50m") && baseline_of("zipf50m", corpora) != "brown")
    growth.emplace_back("brown", "zipf50m", false);
  for (const auto& [small, big, binding] : growth) {
    const double small_tokens = t.facts(small).tokens, big_tokens = t.facts(big).tokens;
    for (const char* step : {"floor", "phase0", "phase1", "phase2"}) {
      const TResultLine* a = t.find(small, step);
      const TResultLine* b = t.find(big, step);
      if (!a || !b || small_tokens <= 0 || big_tokens <= 0) continue;
      double ra = num(*a, "seconds") / (small_tokens / 1e6);
      double rb = num(*b, "seconds") / (big_tokens / 1e6);
      std::string what = big + " against " + small + ", " + step + ": " + fmt("%.3f", rb) + " s per million tokens, " +
                         small + " " + fmt("%.3f", ra) + " (" + fmt("%.2f", rb / ra) + " x) within 1.5 x";
      if (!binding || std::string(step) == "floor") t.info(what);
      else t.verdict(rb <= 1.5 * ra, what);
    }
    // Phase 1 works on the places of the pairs kept (those of the minimum joint frequency or
    // more) and writes a record per group: where those grow faster than the tokens, so must it.
    const TResultLine* fa = t.find(small, "floor");
    const TResultLine* fb = t.find(big, "floor");
    const TResultLine* pa = t.find(small, "phase1");
    const TResultLine* pb = t.find(big, "phase1");
    if (fa && fb && pa && pb && num(*fa, "kept_places") > 0 && num(*pa, "groups") > 0) {
      double places = num(*fb, "kept_places") / num(*fa, "kept_places");
      double groups = num(*pb, "groups") / num(*pa, "groups");
      double ra = num(*pa, "seconds") / (num(*fa, "kept_places") / 1e6);
      double rb = num(*pb, "seconds") / (num(*fb, "kept_places") / 1e6);
      t.info(big + " against " + small + ", phase 1: " + fmt("%.1f", big_tokens / small_tokens) + " x the tokens, " +
             fmt("%.1f", places) + " x the places kept, " + fmt("%.1f", groups) + " x the groups; " + fmt("%.4f", rb) +
             " s per million places kept, " + small + " " + fmt("%.4f", ra) + " (" + fmt("%.2f", rb / ra) + " x)");
    }
  }
}

}  // namespace

int PrintResultsTable(const std::vector<TResultLine>& lines, std::ostream& out) {
  std::map<std::string, TCorpusFacts> facts;
  print_rows(lines, facts, out);
  std::set<std::string> corpora;
  for (const auto& l : lines)
    if (get(l, "span") == "5") corpora.insert(get(l, "corpus"));
  std::vector<std::string> order(corpora.begin(), corpora.end());
  std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
    return corpus_rank(a) != corpus_rank(b) ? corpus_rank(a) < corpus_rank(b) : a < b;
  });
  if (order.empty()) return 0;
  out << "\nTargets at span 5:\n";
  TTargets t(lines, facts, out);
  for (const auto& c : order) corpus_targets(t, c);
  cluster_targets(t, order, corpora);
  growth_targets(t, order, corpora);
  return t.missed();
}

}  // namespace vxbench
