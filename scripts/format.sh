#!/usr/bin/env bash
# Formats the C++ sources with the project's .clang-format (clang-format 14 or later):
#   scripts/format.sh            rewrite every source and header in place
#   scripts/format.sh --check    list the files that are not formatted, exit 1 if any
# The resource-string table (src/platform/vx_resource_strings.inc) is left as written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
files() {
  git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
    'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h'
}
if [ "${1:-}" = "--check" ]; then
  bad=0
  while IFS= read -r f; do
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then echo "$f"; bad=1; fi
  done < <(files)
  exit $bad
fi
files | xargs clang-format -i
