#!/usr/bin/env bash
# Pictures of every page and window, as a user sees them: builds, then runs
# each picture program (build/tests/e2e_schermate_*) under Xvfb; each drives
# the real main window against the simulated ECU in its own copy of the
# installation tree and writes PNG files into build/screens/. Without a
# runtime folder (XDG_RUNTIME_DIR) they share a private one, removed at the
# end.
#
#   scripts/screens.sh [gtest filter]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/runtime-privata.sh
scripts/setup.sh --plain
BUILD_DIR=${BUILD_DIR:-build}
OUT="$PWD/$BUILD_DIR/screens"
mkdir -p "$OUT"
unset QT_QPA_PLATFORM
trap fine_runtime_privata EXIT
runtime_privata
status=0
for prog in "$BUILD_DIR"/tests/e2e_schermate*; do
  [ -f "$prog" ] && [ -x "$prog" ] || continue
  case "$prog" in *.cmake) continue ;; esac
  echo "== $(basename "$prog")"
  VT_SCREENS_DIR="$OUT" xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$prog" --gtest_filter="${1:-*}" --gtest_brief=1 || status=1
done
ls "$OUT"/*.png 2>/dev/null | sed 's/^/   /'
exit $status
