#!/usr/bin/env bash
# The benchmark: for each corpus, builds the word index with the indexing tool, then measures
# the pair-counting floor and the braidlet phases (phase 0 base pairs, phase 1 groups and group
# index, phase 2 main words, and the detailed cluster list with sequences and child clusters of
# the 10 main words with most groups), each step (each word's list) in a process of its own, and
# prints one table. Plain writes of as many bytes as phases 0 and 1 wrote (phase 1's group index
# synced, as the phase syncs it) show what the file formats alone cost on the machine.
#
#   bench/run.sh [--span 3|5|8]... [--corpus brown|brown8|zipf1m|zipf20m|zipf50m]... [--repeat N]
#                [--min-joint N] [--memory-limit-mb N] [--no-yield-check] [--reuse-index] [--clean]
#                [--digest]
#
# Defaults: span 5, the corpora brown, brown8, zipf20m and zipf50m (zipf1m: the same Zipf
# generator at one million tokens, for the growth of cost within one distribution; zipf20m: 20
# million tokens with every pair kept). --span and --corpus may be repeated. Every step reports
# its processor time (all threads) beside its wall time. Phases 0 and 1 also run with the yield off, to show what the yield costs
# (--no-yield-check skips that). Each timed step of phases 0 and 1 and the floor runs N times
# and the fastest run counts (default 3, and 1 on zipf20m and zipf50m): the machine is shared.
# With the yield check, phases 0 and 1 run 5 times each way (2 on zipf20m and zipf50m; N with
# --repeat), on and
# off in turn, since a difference of a few percent is smaller than what the disk moves
# between two runs. --min-joint sets the minimum joint frequency of a pair (default 1, and 10
# on zipf1m and zipf50m). The detailed cluster lists run under a data-size limit
# (--memory-limit-mb, default 8192), so that a list too large for the shared machine fails
# alone. --reuse-index keeps an index built by an earlier run; --clean removes the generated
# corpora and indexes afterwards. --digest prints, after the table, per corpus and span one line
# per braidlet file with its SHA-256 (X.base_index with the time stamp of its notes masked, by
# vx_bench masked-index) and one per detailed cluster list with the SHA-256 of its text dump
# (vx_bench show --dump, written after the list's timing), so that the outputs of two builds
# compare with diff <(grep digest= a) <(grep digest= b); it reads every file once more (about
# 6 s a GB here). Everything generated lives in .cache/bench/ (never committed), or in the
# folder VX_BENCH_CACHE names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"
cache="${VX_BENCH_CACHE:-$root/.cache/bench}"

spans=()
corpora=()
yield_check=1
repeat=""
min_joint=()
reuse_index=0
clean=0
memory_limit=8192
digest=0
while [ $# -gt 0 ]; do
  case "$1" in
    --span) spans+=("$2"); shift 2 ;;
    --corpus) corpora+=("$2"); shift 2 ;;
    --no-yield-check) yield_check=0; shift ;;
    --repeat) repeat="$2"; shift 2 ;;
    --min-joint) min_joint=(--min-joint "$2"); shift 2 ;;
    --reuse-index) reuse_index=1; shift ;;
    --memory-limit-mb) memory_limit="$2"; shift 2 ;;
    --clean) clean=1; shift ;;
    --digest) digest=1; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ ${#spans[@]} -gt 0 ] || spans=(5)
[ ${#corpora[@]} -gt 0 ] || corpora=(brown brown8 zipf20m zipf50m)
for s in "${spans[@]}"; do
  case "$s" in 3|5|8) ;; *) echo "span must be 3, 5 or 8" >&2; exit 2 ;; esac
done
for c in "${corpora[@]}"; do
  case "$c" in brown|brown8|zipf1m|zipf20m|zipf50m) ;; *) echo "unknown corpus: $c" >&2; exit 2 ;; esac
done

"$root/scripts/build.sh" >/dev/null
bench="$build/bench/vx_bench"
indexer="$build/tools/vx_index_texts"
mkdir -p "$cache"
# The shared settings of the runs live in a private folder of their own, never the user's.
export VX_SUITE_HOME="$cache/suite"
mkdir -p -m 0700 "$VX_SUITE_HOME"
results="$cache/results.txt"
: >"$results"
digests="$cache/digests.txt"
: >"$digests"

# field LINE KEY: the value of KEY=... in a result line.
field() { sed -n "s/.*\\b$2=\\([^ ]*\\).*/\\1/p" <<<"$1"; }

# sha256: the SHA-256 of standard input, in hex.
sha256() { sha256sum | cut -d ' ' -f 1; }

# The folder of plain texts of a corpus (flat: the indexing tool reads one folder).
corpus_texts() {
  case "$1" in
    brown)
      "$root/scripts/brown_index.sh" >/dev/null
      echo "$root/.cache/brown/texts" ;;
    brown8)
      local src="$root/.cache/brown/texts" out="$cache/brown8/texts"
      "$root/scripts/brown_index.sh" >/dev/null
      if [ ! -f "$cache/brown8/stamp" ]; then
        rm -rf "$out"
        mkdir -p "$out"
        for i in 1 2 3 4 5 6 7 8; do
          for f in "$src"/*; do
            ln "$f" "$out/c${i}_$(basename "$f")" 2>/dev/null || cp "$f" "$out/c${i}_$(basename "$f")"
          done
        done
        date >"$cache/brown8/stamp"
      fi
      echo "$out" ;;
    zipf50m)
      "$build/bench/vx_zipf_corpus" "$cache/zipf50m" >&2
      echo "$cache/zipf50m/texts" ;;
    zipf1m)
      "$build/bench/vx_zipf_corpus" "$cache/zipf1m" --tokens 1000000 >&2
      echo "$cache/zipf1m/texts" ;;
    zipf20m)
      "$build/bench/vx_zipf_corpus" "$cache/zipf20m" --tokens 20000000 >&2
      echo "$cache/zipf20m/texts" ;;
  esac
}

for corpus in "${corpora[@]}"; do
  texts="$(corpus_texts "$corpus")"
  idx="$cache/$corpus/index/$corpus"
  mkdir -p "$(dirname "$idx")"
  if [ "$reuse_index" = 1 ] && [ -f "$idx.tokens" ]; then
    line="step=index seconds=0 cpu_seconds=0 peak_kb=0 reused=1"
  else
    rm -f "$idx".*
    echo "== $corpus: indexing $texts" >&2
    line="$("$bench" measure -- "$indexer" --force --quiet "$texts" "$idx" | grep '^step=' | tail -n 1)"
    line="${line/step=measure/step=index}"
  fi
  # The minimum joint frequency of a pair: as given, else 1 (the default setting), but 10 on
  # zipf50m: at 50 million tokens the pairs of joint frequency 1 would fill a 6.9 GB .base_pairs
  # and several times that after phase 1 (and the million-token Zipf corpus, which the growth of
  # cost is measured against, keeps the same minimum). zipf20m keeps every pair.
  # Always given, since the runs share one settings store and a minimum set once would stay.
  mj=("${min_joint[@]}")
  if [ ${#mj[@]} -eq 0 ]; then case "$corpus" in zipf1m|zipf50m) mj=(--min-joint 10) ;; *) mj=(--min-joint 1) ;; esac; fi
  index_bytes=$(( $(stat -c %s "$idx.tokens") + $(stat -c %s "$idx.types") + $(stat -c %s "$idx.stats") + $(stat -c %s "$idx.markup") ))
  line="$line tokens_bytes=$(stat -c %s "$idx.tokens") types_bytes=$(stat -c %s "$idx.types") index_bytes=$index_bytes"
  line="$line min_joint=${mj[1]}"
  echo "corpus=$corpus span=- $line" >>"$results"
  n="$repeat"
  big=0
  case "$corpus" in zipf20m|zipf50m) big=1 ;; esac
  [ -n "$n" ] || { [ "$big" = 1 ] && n=1 || n=3; }
  for span in "${spans[@]}"; do
    echo "== $corpus: span $span" >&2
    # One run of a step: its result lines, led by the corpus and the span.
    once() { "$bench" "$@" | grep '^step=' | sed "s/^/corpus=$corpus span=$span /"; }
    # The fastest of n runs of a step that prints one line.
    best() {
      local keep="" line secs best_secs=""
      for ((k = 0; k < n; k++)); do
        line="$(once "$@" | tail -n 1)"
        secs="$(field "$line" seconds)"
        if [ -z "$best_secs" ] || awk "BEGIN{exit !($secs < $best_secs)}"; then keep="$line"; best_secs="$secs"; fi
      done
      echo "$keep" | tee -a "$results" >&2
    }
    best floor "$idx" --span "$span" "${mj[@]}"
    # With and without the yield, the runs alternating, so that a change in the machine's load
    # falls on both alike.
    for phase in phase0 phase1; do
      if [ "$yield_check" = 1 ]; then
        on="" off=""
        pairs="$n"
        if [ -z "$repeat" ]; then [ "$big" = 1 ] && pairs=2 || pairs=5; fi
        for ((k = 0; k < pairs; k++)); do
          l="$(once "$phase" "$idx" --span "$span" "${mj[@]}" --no-yield | tail -n 1)"
          if [ -z "$off" ] || awk "BEGIN{exit !($(field "$l" seconds) < $(field "$off" seconds))}"; then off="$l"; fi
          l="$(once "$phase" "$idx" --span "$span" "${mj[@]}" | tail -n 1)"
          if [ -z "$on" ] || awk "BEGIN{exit !($(field "$l" seconds) < $(field "$on" seconds))}"; then on="$l"; fi
        done
        echo "$off" | tee -a "$results" >&2
        echo "$on" | tee -a "$results" >&2
      else
        best "$phase" "$idx" --span "$span" "${mj[@]}"
      fi
    done
    # The bytes phase 0 wrote, written plainly: what the file formats alone cost here.
    p0="$(grep "^corpus=$corpus span=$span step=phase0 yield=1" "$results" | tail -n 1)"
    bytes=$(( $(field "$p0" base_pairs_bytes) + $(field "$p0" base_index_bytes) ))
    best write "$bytes" "$(dirname "$idx")/write-test.tmp"
    # And those of phase 1: the group records it put after the pairs, and the group index, which
    # it syncs before putting it in the place of the old one.
    p1="$(grep "^corpus=$corpus span=$span step=phase1 yield=1" "$results" | tail -n 1)"
    groups_bytes=$(( $(field "$p1" base_pairs_bytes) - $(field "$p0" base_pairs_bytes) ))
    best write1 "$groups_bytes" "$(field "$p1" base_index_bl_bytes)" "$(dirname "$idx")/write-test.tmp"
    # The cluster lists of the 10 main words with most groups, each in a process of its own: a
    # list that ran up to the memory limit leaves a heap that slows the lists after it in the same
    # process. A list that fails (at the memory limit) is a result too: the table reports it.
    total=0
    total_cpu=0
    words=0
    dump="$(dirname "$idx")/clusters.dump"
    dump_args=()
    [ "$digest" = 0 ] || dump_args=(--dump "$dump")
    for ((k = 0; k < 10; k++)); do
      lines="$({ once show "$idx" --span "$span" "${mj[@]}" --from "$k" --words $((k + 1)) \
        --memory-limit-mb "$memory_limit" "${dump_args[@]}" || true; })"
      if [ "$k" = 0 ]; then grep 'step=phase2' <<<"$lines" | tee -a "$results" >&2 || true; fi
      line="$(grep 'step=clusters ' <<<"$lines" || true)"
      [ -n "$line" ] || break  # fewer than k + 1 main words
      echo "$line" | tee -a "$results" >&2
      total="$(awk -v a="$total" -v b="$(field "$line" seconds)" 'BEGIN { printf "%.3f", a + b }')"
      total_cpu="$(awk -v a="$total_cpu" -v b="$(field "$line" cpu_seconds)" 'BEGIN { printf "%.3f", a + b }')"
      words=$((k + 1))
      if [ "$digest" = 1 ]; then
        echo "corpus=$corpus span=$span digest=clusters rank=$words word=$(field "$line" word)" \
          "sha256=$(sha256 <"$dump")" >>"$digests"
        rm -f "$dump"
      fi
    done
    echo "corpus=$corpus span=$span step=clusters10 seconds=$total cpu_seconds=$total_cpu words=$words" | tee -a "$results" >&2
    if [ "$digest" = 1 ]; then
      for f in base_pairs base_index base_index_bl; do
        if [ "$f" = base_index ]; then sum="$("$bench" masked-index "$idx.$f" | sha256)"; else sum="$(sha256 <"$idx.$f")"; fi
        echo "corpus=$corpus span=$span digest=$f sha256=$sum" >>"$digests"
      done
    fi
  done
done

"$bench" table "$results"
echo "cores: $(nproc)"
cat "$digests"
if [ "$clean" = 1 ]; then rm -rf "$cache/zipf20m" "$cache/zipf50m" "$cache/brown8" "$cache"/*/index; fi
