#!/usr/bin/env bash
# Configures and builds the project into build/ (or $VX_BUILD_DIR): every target, or only the
# targets named on the command line (and what they need).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"
jobs="${VX_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VX_BUILD_TYPE:-RelWithDebInfo}" ${VX_CMAKE_ARGS:-} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
