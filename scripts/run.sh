#!/usr/bin/env bash
# Sets everything up, then starts the program. By default it runs the demo:
# its own copy of the installation tree in build/demo, with COM1 pointed at
# the simulated ECU on a pseudo-terminal, so that the program connects and
# polls without real hardware. "scripts/run.sh --real" starts the program in
# the staged tree (build/root) for use with a real cable or COM port.
# Without a display either runs in a virtual one (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build}

# Runs the program in the tree $1, in a virtual display when there is none.
avvia() {
  local albero=$1
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$albero/BIN/VESKAR_TQL"
    return
  fi
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "No display and no Xvfb: start this from a desktop session, or install xvfb (scripts/setup.sh does)." >&2
    exit 1
  fi
  echo "No display: the program runs in a background virtual display (Xvfb), where it cannot be seen;" \
       "its traffic log is $albero/BIN/RxTx.TXT. Press Ctrl-C to end it."
  xvfb-run -a "$albero/BIN/VESKAR_TQL"
}

if [ "${1:-}" = "--real" ]; then
  avvia "$BUILD_DIR/root"
  exit
fi

DEMO="$BUILD_DIR/demo"
mkdir -p "$DEMO"
cp -a "$BUILD_DIR/root/." "$DEMO/"
rm -f "$DEMO/BIN/COM1"
if [ -x "$BUILD_DIR/bin/ecusim" ]; then
  # The simulated ECU prints the path of its pseudo-terminal.
  "$BUILD_DIR/bin/ecusim" --link "$DEMO/BIN/COM1" --pace 38400 > "$DEMO/ecusim.pty" &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "$DEMO/BIN/COM1" ] && [ -s "$DEMO/ecusim.pty" ] && break; sleep 0.1; done
  echo "Simulated ECU on pseudo-terminal $(head -n 1 "$DEMO/ecusim.pty" 2>/dev/null) (the demo's COM1)."
fi
avvia "$DEMO"
