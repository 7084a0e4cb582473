#!/usr/bin/env bash
# Sets everything up, builds with warnings as errors, and runs every test
# with ctest and the demo's Ctrl-C self-test (scripts/run.sh --self-test);
# then builds the suite again with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checks on; tests/lsan-suppressions.txt
# lists the system libraries' own leaks) in ./build-asan, runs it there,
# and runs every fuzz target of the same build for FUZZ_SECONDS (default 20,
# as fuzz.sh alone: a sanitizer run spends its first seconds filling the
# allocator's quarantine, so shorter runs understate the rate). Without a
# runtime folder (XDG_RUNTIME_DIR) the tests share a private one, removed at
# the end. The run ends with a line that says whether everything passed, or
# which step failed, and a count line "Summary: N passed, N failed" (the tests
# of both suites, the demo's self-test and the fuzz targets: what the line
# above it lists); it exits non-zero on any failure. Before each suite a line
# says that its end-to-end tests come first (alone on a small machine).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/runtime-privata.sh
. scripts/riassunto-test.sh
trap 'riassunto_fine $?; fine_runtime_privata' EXIT
runtime_privata
riassunto_inizio
riassunto_passo "the layer check"
# The libraries stay in their layers: no include or link goes upward (and the
# check itself still catches one of each include form planted in a copy of the
# tree).
scripts/check-layers.sh
scripts/check-layers.sh --self-test
# The plain build treats every compiler warning as an error. Its tests report
# through their own messages, so it carries no debug information (most of the
# compile and link time); the sanitizer build keeps line tables, so that its
# stack traces name files and lines. scripts/run.sh configures a new `build`
# with the same settings (setup.sh --plain), so that either command reuses the
# other's build; --force sets them on a build configured otherwise.
riassunto_passo "the plain build"
scripts/setup.sh --plain --force
BUILD_DIR=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen

# Said before each suite, so that its slow start does not look like a hang.
# The end-to-end tests run the real program against the simulated ECU in real
# time; tests/CMakeLists.txt gives each a processor count (PROCESSORS) and a
# cost that ctest starts first, and the pseudo-terminal lock they share has
# them run one after another. A test that asks for as many processors as
# ctest has slots, or more, runs with nothing beside it. Counted from ctest's
# own list of the build $1 (the tests' properties); quiet when it has none.
annuncia_tempo_reale() {
  local n cpu slot
  n=$(ctest --test-dir "$1" --show-only=json-v1 2>/dev/null |
        grep -A1 '"name" : "PROCESSORS"' | sed -n 's/.*"value" : \([0-9]*\).*/\1/p' | sort -n) || true
  [ -n "$n" ] || return 0
  cpu=$(tail -n 1 <<<"$n")
  n=$(wc -l <<<"$n")
  slot=$(nproc)
  if [ "$slot" -le "$cpu" ]; then
    echo "First come the $n end-to-end tests (the real program against the simulated ECU, in real time), one after" \
         "another; each asks for $cpu CPUs and this machine has $slot, so each runs alone: the count below moves slowly" \
         "until they are done, then quickly."
  else
    echo "First come the $n end-to-end tests (the real program against the simulated ECU, in real time), one after" \
         "another, each on $cpu of this machine's $slot CPUs, the other tests beside them."
  fi
}

riassunto_passo "the plain suite"
annuncia_tempo_reale "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 300 2>&1 | tee "$(riassunto_log plain)"
# The demo of scripts/run.sh ends cleanly on a Ctrl-C (program first, then the
# simulated ECU and the virtual display; exit status 0). The self-test runs it
# as a user without a display gets it, in the virtual display (whatever
# QT_QPA_PLATFORM says here) and without a runtime folder of its own.
riassunto_passo "the demo's self-test"
scripts/run.sh --self-test 2>&1 | tee "$(riassunto_log autotest)"

riassunto_passo "the sanitizer build"
ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
BUILD_DIR="$ASAN_DIR" BUILD_TYPE=RelWithDebInfo \
  CMAKE_EXTRA="-DCMAKE_CXX_COMPILER=clang++ -DVT_SANITIZE=ON -DVT_FUZZ=ON -DVT_BUILD_BENCH=OFF -DVT_DEBUG_INFO=lines" \
  scripts/setup.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
riassunto_passo "the sanitizer suite"
annuncia_tempo_reale "$ASAN_DIR"
ctest --test-dir "$ASAN_DIR" --output-on-failure --parallel "$(nproc)" --timeout 300 2>&1 | tee "$(riassunto_log asan)"
riassunto_passo "the fuzz targets"
FUZZ_BUILD_DIR="$ASAN_DIR" FUZZ_SECONDS=${FUZZ_SECONDS:-20} scripts/fuzz.sh 2>&1 | tee "$(riassunto_log fuzz)"
