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
# A file over its room's limit: "  FILE: N lines" for each, nothing when none.
over() {
  local limit=$1; shift
  git ls-files "$@" | xargs wc -l | awk -v limit="$limit" '$2 != "total" && $1 > limit { print "  " $2 ": " $1 " lines" }'
}
echo "---- file sizes: src/host and src/campaign within 500 lines a file, src/ox3200 within 600"
big=$(over 500 'src/host/*.cpp' 'src/host/*.h' 'src/campaign/*.cpp' 'src/campaign/*.h')
big+=$(over 600 'src/ox3200/*.cpp' 'src/ox3200/*.h')
if [ -n "$big" ]; then
  echo "over the limit:" >&2
  echo "$big" >&2
  exit 1
fi
# The card's top holds the card itself; every unit lives in a room.
loose=$(git ls-files 'src/ox3200/*' | grep -v -E '^src/ox3200/([a-z_]+/|card\.(h|cpp)$|board_config\.h$|CMakeLists\.txt$)' || true)
if [ -n "$loose" ]; then
  echo "loose files at the top of src/ox3200 (a unit goes into its room: vga/, chip/, display/, bios/, ...):" >&2
  echo "$loose" | sed 's/^/  /' >&2
  exit 1
fi
mapfile -t units < <(git ls-files 'src/*.cpp' 'tools/*.cpp' 'bench/*.cpp')
echo "---- clang-tidy: ${#units[@]} files on $(nproc) cores"
# The test files stay out: gtest's macros make them cost more than all of
# src/ together, for checks written for the code that ships.
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 2 clang-tidy -p "$build_dir" --quiet 2>&1 \
  | { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; }
