#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (clang, with the address and undefined-behaviour
# sanitizers) and runs each for the time given, several at once:
#
#   scripts/fuzz.sh [--seconds N] [--jobs N] [TARGET...]
#
# Without targets every harness runs (for 60 s by default). Each target's corpus is kept in
# .cache/fuzz/<target> and starts from a seed made from a small index; an input that crashes,
# hangs or meets undefined behaviour is left as .cache/fuzz/<target>-crash-* (or -timeout-*,
# -oom-*), and the script then ends with exit code 1. Run a harness on one such file to see
# the fault again: build-san/fuzz/fuzz_<target> FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=60
jobs="${VX_JOBS:-$(nproc)}"
targets=()
usage() { echo "usage: scripts/fuzz.sh [--seconds N] [--jobs N] [TARGET...]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) [[ "${2:-}" =~ ^[0-9]+$ ]] && [ "$2" -ge 1 ] || usage; seconds="$2"; shift 2 ;;
    --jobs) [[ "${2:-}" =~ ^[0-9]+$ ]] && [ "$2" -ge 1 ] || usage; jobs="$2"; shift 2 ;;
    -*) usage ;;
    *) targets+=("$1"); shift ;;
  esac
done

build="${VX_FUZZ_BUILD_DIR:-$root/build-san}"
CC=clang CXX=clang++ VX_BUILD_DIR="$build" \
  VX_CMAKE_ARGS="${VX_CMAKE_ARGS:-} -DVX_SANITIZE=ON -DVX_FUZZ=ON" "$root/scripts/build.sh" >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("${f##*/fuzz_}"); done
fi
cache="$root/.cache/fuzz"
mkdir -p "$cache"

# One target: its corpus, its seed, the time asked for; a fault leaves its input and the log.
run_one() {
  local t="$1" corpus="$cache/$1" log="$cache/$1.log"
  echo 1 >"$cache/$t.failed"
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "fuzz: no harness $t" >&2; return; }
  mkdir -p "$corpus"
  if VX_FUZZ_SEEDS="$corpus" timeout $((seconds + 300)) "$build/fuzz/fuzz_$t" \
       -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
       -artifact_prefix="$cache/$t-" "$corpus" >"$log" 2>&1; then
    echo "fuzz $t: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no fault"
    rm -f "$cache/$t.failed"
  else
    echo "fuzz $t: FAULT (log $log)"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -5 || true
  fi
}

for t in "${targets[@]}"; do
  run_one "$t" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait
failed=0
for t in "${targets[@]}"; do [ -e "$cache/$t.failed" ] && failed=1; done
exit $failed
