#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in ./build-fuzz and runs each one for a short
# time on its seed corpus in fuzz/corpus/<name>.
#
#   FUZZ_SECONDS   seconds per target (default 20)
#   FUZZ_BUILD_DIR build folder (default build-fuzz)
#   FUZZ_TARGETS   names to run, separated by blanks (default: all)
#
# A target whose format needs far shorter inputs than libFuzzer gives gets its
# own -max_len (max_len_di below).
#
# New inputs go to <build>/fuzz-work/<name>, never into the seed corpus. A
# crash, a leak, undefined behaviour or a hang stops the run of that target;
# the script then names the input file and fails after the other targets ran.
# Quiet when everything passes, except for one line per target with its
# executions and executions a second, and one closing line that names the
# targets below the 3,000 a second aimed at (information, not a failure).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/runtime-privata.sh
trap fine_runtime_privata EXIT
runtime_privata

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-20}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DVT_FUZZ=ON -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF >/dev/null \
    || { echo "fuzz: cmake configure failed" >&2; exit 1; }
fi
mkdir -p "$BUILD_DIR"
cmake --build "$BUILD_DIR" --parallel "$(nproc)" -- --quiet >"$BUILD_DIR/fuzz-build.log" 2>&1 \
  || { cat "$BUILD_DIR/fuzz-build.log" >&2; echo "fuzz: build failed" >&2; exit 1; }

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a names <<<"$FUZZ_TARGETS"
else
  names=()
  for src in fuzz/fuzz_*.cpp; do
    n=${src##*/fuzz_}
    names+=("${n%.cpp}")
  done
fi

# The longest input a target gets, where libFuzzer's own limit (the largest
# seed, at least 4096 bytes) is far more than the format needs: the reader's
# cost grows with the lines of an input, and more lines reach no other code.
#   linefiles  1024: tens of lines, each as long as the longest line of the
#              shipped files even in the scrambled form (four digits a byte:
#              117 bytes give 468 digits, beside the 36-digit marker line).
max_len_di() {
  case "$1" in
    linefiles) echo 1024 ;;
  esac
}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$BUILD_DIR/fuzz-artifacts"
failed=()
lenti=()
for name in "${names[@]}"; do
  exe="$BUILD_DIR/fuzz/fuzz_$name"
  [ -x "$exe" ] || { echo "fuzz: no target fuzz_$name" >&2; failed+=("$name"); continue; }
  work="$BUILD_DIR/fuzz-work/$name"
  log="$BUILD_DIR/fuzz-work/$name.log"
  mkdir -p "$work"
  limite=-max_len=0 # 0: libFuzzer's own limit
  ml=$(max_len_di "$name")
  if [ -n "$ml" ]; then limite=-max_len=$ml; fi
  if "$exe" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 "$limite" \
        -artifact_prefix="$BUILD_DIR/fuzz-artifacts/$name-" -print_final_stats=1 \
        "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    rate=$(grep -m1 -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    # The rate is information: a target below the 3000 a second aimed at is
    # named once at the end, not failed (a busy machine slows every target).
    if [ -z "$rate" ] || [ "$rate" -lt 3000 ]; then
      lenti+=("$name (${rate:-?})")
    fi
    echo "fuzz $name: ${runs:-?} runs, ${rate:-?} a second, no failure"
  else
    echo "fuzz $name: FAILED" >&2
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written|^ +#[0-9]+ ' "$log" | head -40 >&2
    failed+=("$name")
  fi
done

if [ ${#lenti[@]} -gt 0 ]; then
  elenco=$(printf '%s, ' "${lenti[@]}")
  echo "fuzz: ${#lenti[@]} of ${#names[@]} targets ran fewer than the 3,000 runs a second aimed at: ${elenco%, };" \
       "this is information, not a failure (a busy machine slows every target)."
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in: ${failed[*]} (inputs in $BUILD_DIR/fuzz-artifacts, logs in $BUILD_DIR/fuzz-work)" >&2
  exit 1
fi
