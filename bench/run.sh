#!/usr/bin/env bash
# The program's figures in one run:
#   - CPU while connected and polling (the real program, headless, against
#     ecusim paced at 38400 baud; bench/cpu_connected.sh) beside the floor a
#     bare event loop with the 14 ms tick costs in the same seconds, and CPU
#     while searching with no ECU;
#   - the live-data poll rate achieved, from the traffic log, beside the rate
#     the scheduler asks for (every 5th tick of its 14 ms timer);
#   - one run of the Modeling page's scheduler refreshes (trail, colours,
#     correction curve) with nothing changed, beside its target;
#   - a live-data request's round trip (log T and R times, and the link
#     benchmark bench/link_bench) beside the wire time of its bytes;
#   - the signal viewer: redraw, buffer memory, live segment, live poll rate
#     and CPU while recording (bench/viewer_bench);
#   - a whole firmware update's wall time beside the wire time of its bytes
#     and its fixed waits (bench/update_bench);
#   - the viewer's recording files: a 100 MB traffic log stepped through
#     window by window, a 100 MB text sample file and the log's cleaned save,
#     each beside `wc -l` on the same file (bench/viewer_files_bench).
#
#   BUILD_DIR=build bench/run.sh [seconds]      (30 s of polling by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_RUN=${1:-30}
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT

echo "== program connected to the simulated ECU at 38400 baud, ${SECONDS_RUN} s"
KEEP_LOG="$LOG" BUILD_DIR="$BUILD_DIR" bench/cpu_connected.sh "$SECONDS_RUN" | sed 's/^/   /'
awk -v s="$SECONDS_RUN" '
  # Log lines: "<ms> <tag> <data>", a request preceded by its command name.
  { gsub(/"|\r/, "") }
  $0 == "CMD_READ_MEM1" { want = 1; next }
  /^[A-Z_]+$/ { want = 0; next }
  $2 == "T" && want { t[++n] = $1; open = 1; want = 0; next }
  $2 == "T" { open = 0; next }
  # The last R line of a request holds its whole reply (91 bytes).
  $2 == "R" && open && length($3) >= 182 { rt[n] = $1 - t[n]; open = 0 }
  END {
    if (n < 2) { print "   no live-data reads in the log"; exit }
    # The last s seconds of the run, as the CPU figure.
    first = 1
    while (first < n && t[n] - t[first] > s * 1000) first++
    span = (t[n] - t[first]) / 1000
    rate = span > 0 ? (n - first) / span : 0
    asked = 1000 / (5 * 14)
    printf "   live-data reads: %.2f per s achieved, %.2f per s asked (every 70 ms): %.0f%%\n", rate, asked, 100 * rate / asked
    sum = 0; k = 0
    for (i = first; i <= n; i++) if (i in rt) { sum += rt[i]; k++; v[k] = rt[i] }
    if (k > 0) {
      for (i = 2; i <= k; i++) { x = v[i]; j = i - 1; while (j > 0 && v[j] > x) { v[j + 1] = v[j]; j-- } v[j + 1] = x }
      printf "   live-data round trip in the log (T to whole R): median %d ms, mean %.1f ms over %d reads\n", v[int((k + 1) / 2)], sum / k, k
    }
    printf "   wire time of request + reply (5 + 91 bytes, 10 bits each, 38400 baud): %.1f ms\n", 96 * 10 / 38.4
  }' "$LOG"

echo "== program with no ECU on any port (searching), 10 s"
OFFLINE=1 BUILD_DIR="$BUILD_DIR" bench/cpu_connected.sh 10 | sed 's/^/   /'

echo "== link benchmark (the link alone on a pseudo-terminal, no windows)"
"$BUILD_DIR/bench/link_bench" --benchmark_counters_tabular=true 2>/dev/null | sed -n '/^---/,$p' | sed 's/^/   /'

echo "== signal viewer (bench/viewer_bench)"
"$BUILD_DIR/bench/viewer_bench" 10 2>/dev/null | sed 's/^/   /'

echo "== Modeling page refreshes with an unchanged table (target: at most 0.5 ms a run, no repaint);"
echo "   Map page refresh with 120 sample labels (target: at most 1 ms a run, no repaint without new samples)"
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/grafici_bench" --benchmark_counters_tabular=true 2>/dev/null | sed -n '/^---/,$p' | sed 's/^/   /'

echo "== firmware update (the update's steps against the simulated ECU at 38400 baud, 32 KB image, 256 zones)"
"$BUILD_DIR/bench/update_bench" --benchmark_counters_tabular=true 2>/dev/null | sed -n '/^---/,$p' | sed 's/^/   /'
echo "   target: wall_s <= target_s = 1.2 x wire_s (sent bytes at 38400 baud and the 0.5 ms pause after each) + fixed_s"
echo "   (the update's fixed waits, quiet_s of them the link's 100 ms quiet time after each request, inside which the replies arrive)"

echo "== viewer recording files, 100 MB each, beside wc -l on the same file (bench/viewer_files_bench)"
"$BUILD_DIR/bench/viewer_files_bench" 2>/dev/null | sed 's/^/   /'
