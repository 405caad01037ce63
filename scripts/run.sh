#!/usr/bin/env bash
# Builds the program and opens it: on the file named on the command line, else on the Brown
# corpus index (built on first use). The first run of an index builds its braidlet files in
# two steps: press the highlighted button of the "Getting Started ..." window each time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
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
  exec "$build/src/vxbraidlet" "$index.tokens"
fi
exec "$build/src/vxbraidlet"
