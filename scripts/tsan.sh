#!/usr/bin/env bash
# Builds the phase tests with the thread sanitizer (build-tsan/, or $VX_TSAN_BUILD_DIR) and runs
# them: every test of test_engine but the Brown corpus run (its three phases take minutes under
# the sanitizer; the small corpora of the others take the same threaded paths) and the word-pair
# pass tests of test_index. Only those two programs and what they link are built. A data race
# any of them meets fails it (the sanitizer's exit code, 66).
#
#   scripts/tsan.sh [CTEST_ARGS...]      e.g. scripts/tsan.sh -R '^GroupsBeside\.'
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_TSAN_BUILD_DIR:-$root/build-tsan}"
VX_BUILD_DIR="$build" VX_CMAKE_ARGS="${VX_CMAKE_ARGS:-} -DVX_TSAN=ON" \
  "$root/scripts/build.sh" test_engine test_index >/dev/null
# The test suites of test_engine, as ctest names its tests ("Suite.Test").
suites="$("$build/tests/test_engine" --gtest_list_tests | sed -n 's/^\([^ ].*\)\.$/\1/p' | grep -vx 'Brown')"
regex="^($(printf '%s|' $suites)WordPairPass)\\."
cd "$build"
ctest --output-on-failure -j "${VX_TEST_JOBS:-$(nproc)}" --timeout 600 -R "$regex" "$@"
