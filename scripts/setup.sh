#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing) and
# configures and builds it in ./build. Says what it installs and shows the
# build's progress (a line at every tenth of it); quiet when everything is in
# place; stops loudly on the first failed step.
#
#   scripts/setup.sh [--plain [--force]]
#
# --plain: a new build folder gets the settings of CI's plain build (warnings
# as errors, no debug information; VT_DEBUG_INFO=full|lines changes the
# latter), so that scripts/run.sh, scripts/screens.sh and scripts/test.sh,
# which all pass it, share one build in whatever order they run. An existing
# folder keeps its settings, unless --force sets these on it too
# (scripts/test.sh, which must build with warnings as errors; the same
# settings again rebuild nothing).
set -euo pipefail
cd "$(dirname "$0")/.."

PLAIN=""
FORCE=""
for a in "$@"; do
  case "$a" in
    --plain) PLAIN="-DVT_WERROR=ON -DVT_DEBUG_INFO=${VT_DEBUG_INFO:-none}" ;;
    --force) FORCE=1 ;;
    *) echo "setup: unknown option $a" >&2; exit 2 ;;
  esac
done

PKGS=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl-dev libftdi1-2 libftdi1-dev
      libgtest-dev libgmock-dev googletest libbenchmark-dev
      xvfb xauth x11-apps imagemagick clang libclang-rt-dev lld)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing the Debian packages the build, the tests and the demo need (compiler, CMake and Ninja, Qt 6,"
  echo "libftdi1, GoogleTest and Google Benchmark, Xvfb, clang for the sanitizer build; a few minutes on a fresh"
  echo "system, with their dependencies): ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Updating the package lists (apt-get update)..."
  $SUDO apt-get update -qq || { echo "apt-get update failed" >&2; exit 1; }
  # apt's own lines show its progress: each package fetched, then set up.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}" \
    || { echo "apt-get install failed" >&2; exit 1; }
  echo "Packages installed."
fi

BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
# Configured when new, and again when options are given (an existing build
# takes them too; the same options again change nothing).
OPTIONS="${CMAKE_EXTRA:-}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  echo "Configuring $BUILD_DIR ($BUILD_TYPE${PLAIN:+, $PLAIN}${OPTIONS:+, $OPTIONS})..."
  OPTIONS="$PLAIN $OPTIONS"
elif [ -n "$FORCE" ]; then
  OPTIONS="$PLAIN $OPTIONS"
fi
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ -n "${OPTIONS// /}" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" $OPTIONS >/dev/null \
    || { echo "cmake configure failed" >&2; exit 1; }
fi
# Ninja's progress, "[done/total]" on each step, shown at every tenth of a
# build of ten steps or more; compiler messages and failures come through whole. (A shell loop:
# Debian's awk reads a pipe in blocks and would show the progress late.)
progress() {
  local line done total shown=0 last=0 tenth
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
      done=${BASH_REMATCH[1]}
      total=${BASH_REMATCH[2]}
      [[ $line == *"Re-running CMake"* || $line == *"Re-checking globbed"* ]] && continue
      # A few steps (the staging of the installation tree runs every time)
      # take moments: no progress for them.
      [ "$total" -ge 10 ] || continue
      if [ "$total" -ne "$shown" ]; then
        shown=$total
        last=0
        echo "Building $BUILD_DIR: $total steps"
      fi
      tenth=$((10 * done / total))
      if [ "$tenth" -gt "$last" ]; then
        last=$tenth
        echo "  $((10 * tenth))% ($done of $total)"
      fi
    elif [[ $line != "ninja: no work to do"* && $line != "-- "* ]]; then
      printf '%s\n' "$line"
    fi
  done
}
NINJA_STATUS="[%f/%t] " cmake --build "$BUILD_DIR" --parallel "$(nproc)" 2>&1 | progress \
  || { echo "build failed" >&2; exit 1; }
