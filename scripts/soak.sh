#!/usr/bin/env bash
# Long soak run: the main window with its real timers against the simulated
# ECU with faults at rates, and a scripted user editing blocks 2, 3 and 5 and
# the model line, for the given time (900 s by default); the shipped link
# settings. At the end the ECU must hold every last edit, each block and the
# correction table must have reached the ECU at least once every 9 s on
# average (seconds / 9 writes each; the run prints how many, the longest time
# each went without one, and the replies spoiled by each kind of fault), and
# the traffic log (kept as soak_RxTx.TXT in the build's tests folder) must
# account for every resend. The suite runs the same test short: until every
# kind of fault has struck once.
#
#   BUILD_DIR=build scripts/soak.sh [seconds] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/runtime-privata.sh
trap fine_runtime_privata EXIT
runtime_privata
BUILD_DIR=${BUILD_DIR:-build}
cmake --build "$BUILD_DIR" --target e2e_soak_test ecusim
cd "$BUILD_DIR/tests"
SOAK_SECONDS=${1:-900} SOAK_SEED=${2:-1} ./e2e_soak_test
