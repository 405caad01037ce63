#!/usr/bin/env bash
# Builds the program and opens it: on the file named on the command line, else on the Brown
# corpus index (built on first use).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build="${VX_BUILD_DIR:-$root/build}"
if [ $# -gt 0 ]; then
  exec "$build/src/vxbraidlet" "$@"
fi
if [ -x "$root/scripts/brown_index.sh" ]; then
  index="$("$root/scripts/brown_index.sh")"
  exec "$build/src/vxbraidlet" "$index.tokens"
fi
exec "$build/src/vxbraidlet"
