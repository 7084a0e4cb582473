#!/usr/bin/env bash
# Sets everything up, then starts the program. By default it runs the demo:
# its own copy of the installation tree in build/demo, with COM1 pointed at
# the simulated ECU on a pseudo-terminal, so that the program connects and
# polls without real hardware. "scripts/run.sh --real" starts the program in
# the staged tree (build/root) for use with a real cable or COM port.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build}
if [ "${1:-}" = "--real" ]; then
  exec "$BUILD_DIR/root/BIN/VESKAR_TQL"
fi

DEMO="$BUILD_DIR/demo"
mkdir -p "$DEMO"
cp -a "$BUILD_DIR/root/." "$DEMO/"
rm -f "$DEMO/BIN/COM1"
if [ -x "$BUILD_DIR/bin/ecusim" ]; then
  "$BUILD_DIR/bin/ecusim" --link "$DEMO/BIN/COM1" --pace 38400 &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "$DEMO/BIN/COM1" ] && break; sleep 0.1; done
fi
ARGS=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb (xvfb-run)."
  exec_prefix=(xvfb-run -a)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" "$DEMO/BIN/VESKAR_TQL" "${ARGS[@]}"
