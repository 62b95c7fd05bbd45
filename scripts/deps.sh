#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing
# (the report, window and terminal tests drive chromium, Xvfb and tmux; the
# campaign's shard script, GNU parallel).
set -euo pipefail
packages=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libsdl2-dev console-data gzip clang libclang-rt-dev
  libcli11-dev nlohmann-json3-dev libfmt-dev libkainjow-mustache-dev clang-tidy clang-format
  chromium xvfb tmux libxml2-utils valgrind parallel)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # Quiet unless it fails: then the whole log.
  log=$(mktemp)
  if ! { "${sudo_cmd[@]}" apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi
