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
# The units are those the build compiles for src/, tools/ and bench/: each
# file alone, or, where the build merges a room's files into one unit (the CI
# presets), that unit, which parses the room's headers once for all its files.
# The test files stay out: gtest's macros make them cost more than all of
# src/ together, for checks written for the code that ships.
root=$(pwd)
build_abs=$(cd "$build_dir" && pwd)
mapfile -t units < <(jq -r '.[].file' "$build_dir/compile_commands.json" \
  | grep -E "^($root/(src|tools|bench)/.*\.cpp|$build_abs/(src|tools|bench)/.*/Unity/unity_[0-9]+_cxx\.cxx)\$" | sort -u)
echo "---- clang-tidy: ${#units[@]} units of $(git ls-files 'src/*.cpp' 'tools/*.cpp' 'bench/*.cpp' | wc -l) files on $(nproc) cores"
#
# What clang-tidy says of a file follows from what clang sees of it (the file
# after the preprocessor, comments and so NOLINT markers kept, which takes
# every header in), its flags, the checks and clang-tidy itself. A file that
# passed is remembered under a hash of all of these and is not checked again
# until one of them changes; QUELTA_TIDY_CACHE=none checks every file.
cache=${QUELTA_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelta/clang-tidy}
commands=$(mktemp)
trap 'rm -f "$commands"' EXIT
jq -r '.[] | "\(.file)\t\(.directory)\t\(.command)"' "$build_dir/compile_commands.json" >"$commands"
# The checks, the tools and whether the tree lies under a src/ (the header
# filter matches the path).
setup=$({
  clang-tidy --version
  clang++ --version
  git ls-files --cached --others --exclude-standard '.clang-tidy' '*/.clang-tidy' | xargs cat
  if [[ $root/ == */src/* ]]; then echo "the tree lies under a src/"; fi
} | sha256sum)
# The key of a file under its compile command, or nothing (not remembered).
tidy_key() {
  local dir command seen
  IFS=$'\t' read -r _ dir command < <(grep -F -m1 "$1"$'\t' "$commands") || return 0
  # The compile command with clang's preprocessor for the compiler.
  command=$(printf '%s' "$command" | sed -E 's/^[^ ]+ /clang++ /; s/ -o [^ ]+ -c / -E -C -o - /')
  [[ $command == *" -E -C -o - "* ]] || return 0
  seen=$(cd "$dir" && eval "$command" 2>/dev/null) || return 0
  printf '%s\n' "$setup" "$command" "$seen" | sed "s|$build_abs|@build|g; s|$root|@|g" | sha256sum | cut -c1-64
}
tidy_one() {
  local key= out status=0
  [ "$cache" = none ] || key=$(tidy_key "$1")
  if [ -n "$key" ] && [ -e "$cache/$key" ]; then
    touch "$cache/$key"
    return 0
  fi
  # A merged unit includes its room's .cpp files by design.
  local merged=()
  [[ $1 != */Unity/* ]] || merged=(--checks=-bugprone-suspicious-include)
  out=$(clang-tidy -p "$build_dir" --quiet "${merged[@]}" "$1" 2>&1) || status=$?
  if [ $status -eq 0 ] && [ -n "$key" ]; then
    mkdir -p "$cache" && touch "$cache/$key"
  fi
  printf '%s\n' "$out" | { grep -v -E '^([0-9]+ warnings? (and [0-9]+ errors? )?generated\.)?$' || true; }
  return $status
}
export -f tidy_key tidy_one
export build_dir build_abs cache root commands setup
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -I{} bash -c 'tidy_one "$1"' _ {}
# Files not seen for a month are forgotten.
[ "$cache" = none ] || [ ! -d "$cache" ] || find "$cache" -type f -mtime +30 -delete
