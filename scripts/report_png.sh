#!/usr/bin/env bash
# docs/report.png: the top of the run report of the README's example (a pass
# with a stuck register bit), as headless Chromium draws it.
# Usage: scripts/report_png.sh BUILD_DIR OUTPUT.png
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
"$build/quelta_np" --keys "F10 C X" --fault reg:CRTC_13.bit2=1 --report report --quiet 2>/dev/null || status=$?
if [ "$status" -ne 1 ]; then
  echo "report_png.sh: the example run ended with $status, not 1 (a failed row)" >&2
  exit 1
fi
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
timeout 60 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" \
  --hide-scrollbars --window-size=1000,760 --virtual-time-budget=10000 \
  --screenshot="$out" "file://$work/report/index.html" 2>/dev/null
[ -s "$out" ] || { echo "report_png.sh: chromium wrote no picture" >&2; exit 1; }
