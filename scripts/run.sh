#!/usr/bin/env bash
# Builds the program and opens it: on the file named on the command line, else on the Brown
# corpus index, whose word index and braidlet files are built on first use, so that its
# braidlets show at once. Only the program and the tools it runs are built (the tests are built
# by scripts/test.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" vxbraidlet vx_braidlet_phases vx_index_texts
build="${VX_BUILD_DIR:-$root/build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "Run it from a desktop session, or without a screen as: xvfb-run scripts/run.sh" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  exec "$build/src/vxbraidlet" "$@"
fi
if [ -x "$root/scripts/brown_index.sh" ]; then
  index="$("$root/scripts/brown_index.sh")"
  "$build/tools/vx_braidlet_phases" "$index" >&2
  exec "$build/src/vxbraidlet" "$index.tokens"
fi
exec "$build/src/vxbraidlet"
