# Sourced by scripts/test.sh: the two lines that close its run, so that the
# outcome does not scroll away with the suites' own summaries.
#
# Each step says what it is with riassunto_passo before it runs; the output of
# the suites (ctest), of the demo's self-test and of the fuzz runs is kept in
# logs under a temporary folder (riassunto_log NAME gives its path). At the end
# riassunto_fine, given the script's exit status, reads the logs and prints
#
#   All passed: 1022 tests (plain), 1022 tests (sanitizers), the demo's self-test, 14 fuzz targets
#   Summary: 2059 passed, 0 failed
#
# or, after a failure, the step that failed and what of it, then the same
# count line (at least one failed). The count line adds up what the line above
# it lists: ctest's tests of both builds, the demo's self-test (one) and the
# fuzz targets.

riassunto_inizio() {
  VT_RIASSUNTO=$(mktemp -d "${TMPDIR:-/tmp}/vt-test-logs.XXXXXX")
  VT_PASSO="the start"
}

riassunto_passo() { VT_PASSO=$1; }

riassunto_log() { echo "$VT_RIASSUNTO/$1.log"; }

# "P F T" from ctest's closing line ("97% tests passed, 3 tests failed out of
# 901"): passed, failed, total; nothing when the log has no such line.
riassunto_ctest() {
  [ -f "$1" ] || return 0
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$1" |
    tail -n 1 | while read -r f t; do echo "$((t - f)) $f $t"; done
}

# How many lines of a log match: 0 without the log.
riassunto_conta() {
  if [ -f "$2" ]; then grep -c "$1" "$2" || true; else echo 0; fi
}

riassunto_fine() {
  set +e
  local rc=$1 passati=0 falliti=0 parti=() dettaglio="" p f t
  for suite in plain:plain sanitizers:asan; do
    read -r p f t <<<"$(riassunto_ctest "$(riassunto_log "${suite#*:}")")" || true
    [ -n "${t:-}" ] || continue
    passati=$((passati + p))
    falliti=$((falliti + f))
    parti+=("$t tests (${suite%%:*})")
    if [ "$f" -gt 0 ]; then dettaglio+=" $f of $t tests failed (${suite%%:*}; named above by ctest);"; fi
    p="" f="" t=""
  done
  # The demo's self-test: one, passed when it said so (run.sh --self-test's
  # closing line), failed when it ran and did not.
  local autotest_log autotest=""
  autotest_log=$(riassunto_log autotest)
  if [ -f "$autotest_log" ]; then
    if [ "$(riassunto_conta '^run.sh --self-test: a Ctrl-C ended the demo cleanly' "$autotest_log")" -gt 0 ]; then
      passati=$((passati + 1))
      autotest="the demo's self-test,"
    else
      falliti=$((falliti + 1))
    fi
  fi
  local fuzz_log puliti=0 rotti=0
  fuzz_log=$(riassunto_log fuzz)
  # As fuzz.sh says them: one line a target.
  puliti=$(riassunto_conta '^fuzz [A-Za-z0-9_]*: .*no failure' "$fuzz_log")
  rotti=$(riassunto_conta '^fuzz [A-Za-z0-9_]*: FAILED' "$fuzz_log")
  passati=$((passati + puliti))
  falliti=$((falliti + rotti))
  if [ "$rotti" -gt 0 ]; then
    dettaglio+=" fuzz targets failed: $(sed -n 's/^fuzz \([A-Za-z0-9_]*\): FAILED.*/\1/p' "$fuzz_log" | paste -sd ' ');"
  fi
  echo
  if [ "$rc" -eq 0 ]; then
    echo "All passed: ${parti[*]/%/,}${autotest:+ $autotest} $puliti fuzz targets"
  else
    # A step that is no suite (the build, the layers) counts as one failure
    # of its own.
    [ "$falliti" -gt 0 ] || falliti=1
    dettaglio=${dettaglio%;}
    echo "FAILED in $VT_PASSO (exit status $rc):${dettaglio:- see its messages above}"
  fi
  echo "Summary: $passati passed, $falliti failed"
  rm -rf "$VT_RIASSUNTO"
}
