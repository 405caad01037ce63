#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need (when missing).
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev libicu-dev libsqlite3-dev
      libxlsxwriter-dev libzip-dev libgtest-dev xvfb xauth unzip nodejs npm
      clang libclang-rt-14-dev  # the sanitizer build and the fuzzing harnesses
      clang-format)  # scripts/format.sh
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come with nodejs from another source; only ask for it when the command is absent.
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/npm}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
