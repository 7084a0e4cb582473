#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing) and
# configures and builds it in ./build. Quiet when everything is in place;
# stops loudly on the first failed step.
set -euo pipefail
cd "$(dirname "$0")/.."

PKGS=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl-dev libftdi1-2 libftdi1-dev
      libgtest-dev libgmock-dev googletest libbenchmark-dev
      xvfb xauth x11-apps imagemagick clang libclang-rt-dev lld)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq || { echo "apt-get update failed" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null \
    || { echo "apt-get install failed" >&2; exit 1; }
fi

BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
# Configured when new, and again when options are given (an existing build
# takes them too; the same options again change nothing).
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ -n "${CMAKE_EXTRA:-}" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${CMAKE_EXTRA:-} >/dev/null \
    || { echo "cmake configure failed" >&2; exit 1; }
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" -- --quiet \
  || { echo "build failed" >&2; exit 1; }
