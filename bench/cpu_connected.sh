#!/usr/bin/env bash
# CPU the program uses while connected to the simulated ECU (or searching for
# one): runs it in its own copy of the installation tree against ecusim on a
# pseudo-terminal for a while (60 s by default) and prints the share of one
# CPU it used beside the floor of the same seconds: bench/tick_bench, a bare
# widget application with a shown window and nothing but the scheduler's
# 14 ms tick, run at the same time (what this machine charges for the
# wake-ups alone; on a loaded or virtual machine that can be most of it).
# The target is the program at most 1.5 times its floor.
#
# A third process in the same seconds, tick_bench --paints connected (or
# searching), is that floor plus only the repaints the program's windows make
# in that state, at the program's rates, of boxes drawn as cheaply as they
# can be: what this platform charges for showing those changes at all. It is
# printed as a ratio to the floor, beside the program's.
#
# Headless on the offscreen platform by default; XVFB=1 runs all three, their
# windows shown, in one virtual X display (Xvfb) of their own.
#
# CPU time is read from /proc/<pid>/task/<tid>/schedstat (nanoseconds on the
# CPU, every thread), not from the clock-tick counters, which sample a
# process that wakes for a few microseconds 71 times a second badly.
#
#   BUILD_DIR=build bench/cpu_connected.sh [seconds]
#
# KEEP_LOG=FILE keeps a copy of the program's traffic log of the run there.
# OFFLINE=1 runs the program with no ECU on any port (searching).
# The last line, "result: <what> program <%> floor <%> ratio <x> load <avg>",
# is for bench/run.sh's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_RUN=${1:-60}
TARGET=1.5

if [ -n "${XVFB:-}" ] && [ -z "${VT_IN_XVFB:-}" ]; then
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "no Xvfb (xvfb-run): install xvfb and xauth (scripts/setup.sh does)" >&2
    exit 1
  fi
  VT_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
PIATTAFORMA=offscreen
DOVE="offscreen"
if [ -n "${VT_IN_XVFB:-}" ]; then
  PIATTAFORMA=xcb
  DOVE="in a virtual X display"
fi

. scripts/runtime-privata.sh
ROOT=$(mktemp -d)
trap 'kill "${PROG:-}" "${SIM:-}" "${FLOOR:-}" "${PAINTS:-}" 2>/dev/null || true; rm -rf "$ROOT"; fine_runtime_privata' EXIT
runtime_privata # when none is set

cp -a data/. "$ROOT/"
mkdir -p "$ROOT/BIN" "$ROOT/SAMPLES"
cp "$BUILD_DIR/root/BIN/VESKAR_TQL" "$ROOT/BIN/"
for n in 2 3 4 5 6 7 8 9; do ln -s "$ROOT/none" "$ROOT/BIN/COM$n"; done

if [ -n "${OFFLINE:-}" ]; then
  ln -s "$ROOT/none" "$ROOT/BIN/COM1"
else
  "$BUILD_DIR/bin/ecusim" --link "$ROOT/BIN/COM1" --pace 38400 >/dev/null &
  SIM=$!
  for _ in $(seq 50); do [ -e "$ROOT/BIN/COM1" ] && break; sleep 0.1; done
fi

QT_QPA_PLATFORM=$PIATTAFORMA "$ROOT/BIN/VESKAR_TQL" 2>/dev/null &
PROG=$!
if [ -x "$BUILD_DIR/bench/tick_bench" ]; then
  QT_QPA_PLATFORM=$PIATTAFORMA "$BUILD_DIR/bench/tick_bench" 2>/dev/null &
  FLOOR=$!
  modo=connected
  [ -n "${OFFLINE:-}" ] && modo=searching
  QT_QPA_PLATFORM=$PIATTAFORMA "$BUILD_DIR/bench/tick_bench" --paints "$modo" 2>/dev/null &
  PAINTS=$!
fi
sleep 5 # connection and first reads

# "tid ns" for every thread of a process.
cpu_ns() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null || echo 0)"; done; }
# Seconds of CPU between two snapshots (threads gone by the second count 0).
cpu_s() { awk 'NR == FNR { a[$1] = $2; next } ($1 in a) { s += $2 - a[$1] } END { printf "%.3f", s / 1e9 }' "$1" "$2"; }

cpu_ns "$PROG" >"$ROOT/p0"
[ -n "${FLOOR:-}" ] && cpu_ns "$FLOOR" >"$ROOT/f0" && cpu_ns "$PAINTS" >"$ROOT/d0"
sleep "$SECONDS_RUN"
cpu_ns "$PROG" >"$ROOT/p1"
[ -n "${FLOOR:-}" ] && cpu_ns "$FLOOR" >"$ROOT/f1" && cpu_ns "$PAINTS" >"$ROOT/d1"
load=$(cut -d' ' -f1 /proc/loadavg)

polls=$(grep -c '"CMD_READ_MEM1"' "$ROOT/BIN/RxTx.TXT" || true)
if [ -n "${KEEP_LOG:-}" ]; then cp "$ROOT/BIN/RxTx.TXT" "$KEEP_LOG"; fi
what="connected"
[ -n "${OFFLINE:-}" ] && what="searching with no ECU"
prog=$(cpu_s "$ROOT/p0" "$ROOT/p1")
awk -v c="$prog" -v s="$SECONDS_RUN" -v p="$polls" -v w="$what" -v d="$DOVE" 'BEGIN {
  printf "%s, %s, for %d s: %.2f s of CPU (%.2f%% of one core), %d live-data reads in the log\n", w, d, s, c, 100 * c / s, p
}'
if [ -n "${FLOOR:-}" ]; then
  floor=$(cpu_s "$ROOT/f0" "$ROOT/f1")
  paints=$(cpu_s "$ROOT/d0" "$ROOT/d1")
  awk -v c="$floor" -v p="$prog" -v q="$paints" -v s="$SECONDS_RUN" -v l="$load" -v t="$TARGET" -v w="$what" -v d="$DOVE" 'BEGIN {
    printf "floor, the same seconds: a bare event loop with the 14 ms tick alone used %.2f%% of one core (program %.2f%% above it; load average %s)\n", 100 * c / s, 100 * (p - c) / s, l
    r = c > 0 ? p / c : 0
    rq = c > 0 ? q / c : 0
    printf "the floor and only the repaints the program shows in this state (tick_bench --paints): %.2f%% of one core, %.2fx the floor\n", 100 * q / s, rq
    printf "program / floor: %.2fx (target <= %.1fx: %s)\n", r, t, (r <= t ? "met" : "not met")
    printf "result: %s, %s | program %.2f%% | floor %.2f%% | ratio %.2fx | repaints alone %.2fx | load %s\n", w, d, 100 * p / s, 100 * c / s, r, rq, l
  }'
fi
