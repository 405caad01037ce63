#!/usr/bin/env bash
# Installs what is needed, builds from scratch if there is no build yet, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build="${VX_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
# Tests that need the Brown corpus find its index here when it has been built.
export VX_BROWN_INDEX="${VX_BROWN_INDEX:-$root/.cache/brown/index/brown}"
cd "$build"
ctest --output-on-failure -j "${VX_TEST_JOBS:-$(nproc)}" --timeout 600
