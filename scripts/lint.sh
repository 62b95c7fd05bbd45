#!/usr/bin/env bash
# make lint: the tree's layout (clang-format) and the checks of .clang-tidy
# over the code that ships (src/, tools/, bench/), as CI runs them. BUILD_DIR
# holds the compile commands (a configured build directory).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
mapfile -t all < <(git ls-files '*.cpp' '*.h')
echo "---- clang-format: ${#all[@]} files"
unformatted=$(printf '%s\n' "${all[@]}" | xargs -P "$(nproc)" -I{} sh -c 'clang-format "$1" | cmp -s - "$1" || echo "  $1"' _ {})
if [ -n "$unformatted" ]; then
  echo "not in the house layout (make format puts them in it):" >&2
  echo "$unformatted" | sort >&2
  exit 1
fi
echo "---- file sizes: src/host and src/campaign within 500 lines a file"
big=$(git ls-files 'src/host/*.cpp' 'src/host/*.h' 'src/campaign/*.cpp' 'src/campaign/*.h' | xargs wc -l \
  | awk '$2 != "total" && $1 > 500 { print "  " $2 ": " $1 " lines" }')
if [ -n "$big" ]; then
  echo "over 500 lines:" >&2
  echo "$big" >&2
  exit 1
fi
mapfile -t units < <(git ls-files 'src/*.cpp' 'tools/*.cpp' 'bench/*.cpp')
echo "---- clang-tidy: ${#units[@]} files on $(nproc) cores"
# The test files stay out: gtest's macros make them cost more than all of
# src/ together, for checks written for the code that ships.
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 2 clang-tidy -p "$build_dir" --quiet 2>&1 \
  | { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; }
