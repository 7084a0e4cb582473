#!/usr/bin/env bash
# The program's figures in one run:
#   - CPU while connected and polling (the real program against ecusim paced
#     at 38400 baud; bench/cpu_connected.sh) and while searching with no ECU,
#     each beside the floor a bare event loop with the 14 ms tick costs in
#     the same seconds and the ratio beside its target (at most 1.5 times
#     the floor), and beside what the floor costs with only the repaints
#     the program shows in that state (tick_bench --paints), headless
#     (offscreen) and with the windows shown in a virtual X display (Xvfb),
#     with a summary table;
#   - the live-data period achieved, from the traffic log (the mean over the
#     run and the median gap between two reads), beside the period the
#     scheduler's rules give with the reply times of the same log (asked
#     every 5th counted tick of its 14 ms timer; the ticks that fall while a
#     request waits for its reply are swallowed);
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
. scripts/runtime-privata.sh
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_RUN=${1:-30}
LOG=$(mktemp)
RIASSUNTO=$(mktemp)
trap 'rm -f "$LOG" "$RIASSUNTO"; fine_runtime_privata' EXIT
runtime_privata # when none is set, one for every program below

# The live-data period of a traffic log, beside the scheduler's rules.
periodo() {
awk -v s="$SECONDS_RUN" '
  # Log lines: "<ms> <tag> <data>", a request preceded by its command name.
  { gsub(/"|\r/, "") }
  /^[A-Z_0-9]+$/ { cmd = $0; next }
  $2 == "T" { tt = $1; kind = cmd; cmd = ""; open = 1
              if (kind == "CMD_READ_MEM1") t[++n] = $1
              next }
  # The last R line of a request holds its whole reply.
  $2 == "R" && open { last[kind] = $1 - tt }
  $2 == "R" && open && kind == "CMD_READ_MEM1" && length($3) >= 182 { rt[n] = $1 - tt }
  $2 == "R" && open && kind != "" { hold[kind, ++nh[kind]] = $1 - tt }
  function median(k,   m, i, j, x, v) {
    m = nh[k]; if (m == 0) return 0
    for (i = 1; i <= m; i++) v[i] = hold[k, i]
    for (i = 2; i <= m; i++) { x = v[i]; j = i - 1; while (j > 0 && v[j] > x) { v[j + 1] = v[j]; j-- } v[j + 1] = x }
    return v[int((m + 1) / 2)]
  }
  # The scheduler as it runs: a 14 ms tick; a tick that falls while a request
  # waits for its reply is swallowed; on each counted tick slot k runs when its
  # countdown is out and reloads it (1, 4, 23, 53, 503: every 2nd, 5th, 24th,
  # 54th, 504th counted tick). Slot 1 asks for live data, slot 3 for block 2,
  # slot 4 for blocks 3 and 5, slot 5 reads the error memory; slot 0 sends the
  # first pending read (3, 5, 2, then live data), which holds the link for
  # the median time from T to its reply of its kind in this log.
  function simulate(secs,   now, c0, c1, c3, c4, c5, f1, f2, f3, f5, reads, end, h, k) {
    now = 0; reads = 0; end = secs * 1000
    c0 = c1 = c3 = c4 = c5 = 0
    while (now < end) {
      if (c0 >= 1) c0--; else {
        c0 = 1; h = 0
        if (f3) { f3 = 0; h = H3 } else if (f5) { f5 = 0; h = H5 } else if (f2) { f2 = 0; h = H2 } else if (f1) { f1 = 0; h = H1; reads++ }
        if (h > 0) { k = now + h; now += 14 * int(h / 14 + 1) - 14 }
      }
      if (c1 >= 1) c1--; else { c1 = 4; f1 = 1 }
      if (c3 >= 1) c3--; else { c3 = 23; f2 = 1 }
      if (c4 >= 1) c4--; else { c4 = 53; f3 = 1; f5 = H5 > 0 }
      if (c5 >= 1) c5--; else { c5 = 503; if (HE > 0) now += 14 * int(HE / 14 + 1) }
      now += 14
    }
    return reads > 0 ? end / reads : 0
  }
  END {
    if (n < 2) { print "no live-data reads in the log"; exit }
    # The last s seconds of the run, as the CPU figure.
    first = 1
    while (first < n && t[n] - t[first] > s * 1000) first++
    span = t[n] - t[first]
    period = n > first ? span / (n - first) : 0
    m = 0
    for (i = first + 1; i <= n; i++) g[++m] = t[i] - t[i - 1]
    for (i = 2; i <= m; i++) { x = g[i]; j = i - 1; while (j > 0 && g[j] > x) { g[j + 1] = g[j]; j-- } g[j + 1] = x }
    gap = m > 0 ? g[int((m + 1) / 2)] : 0
    H1 = median("CMD_READ_MEM1"); H2 = median("CMD_READ_MEM2"); H3 = median("CMD_READ_MEM3")
    H5 = median("CMD_READ_MEM5"); HE = median("CMD_READ_ERR")
    rule = simulate(600)
    printf "live data: one read every %.1f ms achieved (median gap %d ms), every %.1f ms by the scheduler rules with the reply times of this log (%.0f%%)\n", period, gap, rule, (rule > 0 ? 100 * rule / period : 0)
    printf "(asked on every 5th counted 14 ms tick; each read holds the link from T to its reply, median: live data %d ms, blocks 2/3/5 %d/%d/%d ms, errors %d ms)\n", H1, H2, H3, H5, HE
    sum = 0; k = 0
    for (i = first; i <= n; i++) if (i in rt) { sum += rt[i]; k++; v[k] = rt[i] }
    if (k > 0) {
      for (i = 2; i <= k; i++) { x = v[i]; j = i - 1; while (j > 0 && v[j] > x) { v[j + 1] = v[j]; j-- } v[j + 1] = x }
      printf "live-data round trip in the log (T to whole R): median %d ms, mean %.1f ms over %d reads\n", v[int((k + 1) / 2)], sum / k, k
    }
    printf "wire time of request + reply (5 + 91 bytes, 10 bits each, 38400 baud): %.1f ms\n", 96 * 10 / 38.4
  }' "$1"
}

# One CPU measurement: its lines, and its result line kept for the summary.
cpu() {
  local uscita
  uscita=$(BUILD_DIR="$BUILD_DIR" bench/cpu_connected.sh "$@")
  grep -v '^result: ' <<<"$uscita" | sed 's/^/   /'
  grep '^result: ' <<<"$uscita" | sed 's/^result: //' >>"$RIASSUNTO" || true
}

echo "== program connected to the simulated ECU at 38400 baud, ${SECONDS_RUN} s, offscreen"
KEEP_LOG="$LOG" cpu "$SECONDS_RUN"
periodo "$LOG" | sed 's/^/   /'

echo "== program with no ECU on any port (searching), ${SECONDS_RUN} s, offscreen"
OFFLINE=1 cpu "$SECONDS_RUN"

if command -v xvfb-run >/dev/null 2>&1; then
  echo "== program connected, ${SECONDS_RUN} s, its main window shown in a virtual X display (Xvfb)"
  KEEP_LOG="$LOG" XVFB=1 cpu "$SECONDS_RUN"
  periodo "$LOG" | sed 's/^/   /'
  echo "== program searching, ${SECONDS_RUN} s, its windows shown in a virtual X display (Xvfb)"
  OFFLINE=1 XVFB=1 cpu "$SECONDS_RUN"
else
  echo "== no Xvfb (xvfb-run): the figures in a virtual X display are left out"
fi

echo "== CPU beside the floor of the same seconds (target: program <= 1.5 x floor)"
awk -F' [|] ' '{ printf "   %-46s %-16s %-14s %-14s %-22s %s\n", $1, $2, $3, $4, $5, $6 }' "$RIASSUNTO"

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
