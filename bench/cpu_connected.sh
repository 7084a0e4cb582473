#!/usr/bin/env bash
# CPU the program uses while connected to the simulated ECU: runs it headless
# in its own copy of the installation tree against ecusim on a pseudo-terminal
# for a while (60 s by default), then reads utime + stime of the program from
# /proc/<pid>/stat and prints the share of one CPU it used.
#
#   BUILD_DIR=build bench/cpu_connected.sh [seconds]
#
# KEEP_LOG=FILE keeps a copy of the program's traffic log of the run there.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_RUN=${1:-60}
ROOT=$(mktemp -d)
trap 'kill "${PROG:-}" "${SIM:-}" 2>/dev/null || true; rm -rf "$ROOT"' EXIT

cp -a data/. "$ROOT/"
mkdir -p "$ROOT/BIN" "$ROOT/SAMPLES"
cp "$BUILD_DIR/root/BIN/VESKAR_TQL" "$ROOT/BIN/"
for n in 2 3 4 5 6 7 8 9; do ln -s "$ROOT/none" "$ROOT/BIN/COM$n"; done

"$BUILD_DIR/bin/ecusim" --link "$ROOT/BIN/COM1" --pace 38400 >/dev/null &
SIM=$!
for _ in $(seq 50); do [ -e "$ROOT/BIN/COM1" ] && break; sleep 0.1; done

QT_QPA_PLATFORM=offscreen "$ROOT/BIN/VESKAR_TQL" 2>/dev/null &
PROG=$!
sleep 5 # connection and first reads
ticks() { awk '{print $14 + $15}' "/proc/$PROG/stat"; }
start=$(ticks)
sleep "$SECONDS_RUN"
end=$(ticks)
hz=$(getconf CLK_TCK)
polls=$(grep -c '"CMD_READ_MEM1"' "$ROOT/BIN/RxTx.TXT" || true)
if [ -n "${KEEP_LOG:-}" ]; then cp "$ROOT/BIN/RxTx.TXT" "$KEEP_LOG"; fi
awk -v a="$start" -v b="$end" -v hz="$hz" -v s="$SECONDS_RUN" -v p="$polls" 'BEGIN {
  cpu = (b - a) / hz;
  printf "connected for %d s: %.2f s of CPU (%.1f%% of one core), %d live-data reads in the log\n", s, cpu, 100 * cpu / s, p
}'
