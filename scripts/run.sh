#!/usr/bin/env bash
# Sets everything up, then starts the program. By default it runs the demo:
# its own copy of the installation tree in build/demo, with COM1 pointed at
# the simulated ECU on a pseudo-terminal, so that the program connects and
# polls without real hardware. "scripts/run.sh --real" starts the program in
# the staged tree (build/root) for use with a real cable or COM port.
# Without a display either runs in a virtual one (Xvfb) and says so.
# The build is the one scripts/test.sh makes (setup.sh --plain), so either
# command reuses the other's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --plain

BUILD_DIR=${BUILD_DIR:-build}

# Runs the program in the tree $1, in a virtual display when there is none.
avvia() {
  local albero=$1
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$albero/BIN/VESKAR_TQL"
    return
  fi
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "No display and no Xvfb: start this from a desktop session, or install xvfb (scripts/setup.sh does)." >&2
    exit 1
  fi
  echo "No display: the program runs in a background virtual display (Xvfb), where it cannot be seen;" \
       "its traffic log is $albero/BIN/RxTx.TXT. Press Ctrl-C to end it."
  xvfb-run -a "$albero/BIN/VESKAR_TQL"
}

# The value on the line after a key of the link settings file, trimmed
# (keys in any letter case; the last one wins), or nothing.
impostazione() {
  local file=$1 chiave=$2
  [ -f "$file" ] || return 0
  tr -d '\r' <"$file" | awk -v k="$chiave" '
    prima { v = $0; gsub(/^[ \t]+|[ \t]+$/, "", v); prima = 0 }
    { t = $0; gsub(/^[ \t]+|[ \t]+$/, "", t); if (tolower(t) == tolower(k)) prima = 1 }
    END { print v }'
}

# What the program in the tree $1 looks for, in one line: the port the link
# settings fix, or the search over the USB cable and COM1 to COM9.
porta_cercata() {
  local bin=$1/BIN set=$1/BIN/SetCom.ini ricerca porta usb
  ricerca=$(impostazione "$set" "[SearchCom]")
  if [ -f "$set" ] && { [ -z "$ricerca" ] || [ "$ricerca" = 255 ]; }; then
    porta=$(impostazione "$set" "[ComPort]")
    usb=$(impostazione "$set" "[UsbCom]")
    if [ "$usb" = 1 ]; then
      echo "The program talks to the ECU on the USB interface cable (FTDI 0403:6001/6014/6015), the port $set fixes;"
    elif [[ $porta =~ ^[1-9]$ ]]; then
      echo "The program talks to the ECU on COM$porta ($bin/COM$porta if that link exists, else /dev/ttyS$((porta - 1))), the port $set fixes;"
    else
      echo "The program talks to the ECU on the port $set fixes;"
    fi
  else
    echo "The program searches for an ECU on the USB interface cable (FTDI 0403:6001/6014/6015) and on COM1 to COM9 ($bin/COMn where that link exists, else /dev/ttyS0 to ttyS8), in turn, until one answers;"
  fi
}

if [ "${1:-}" = "--real" ]; then
  echo "$(porta_cercata "$BUILD_DIR/root") its traffic log is $BUILD_DIR/root/BIN/RxTx.TXT."
  avvia "$BUILD_DIR/root"
  exit
fi

DEMO="$BUILD_DIR/demo"
mkdir -p "$DEMO"
cp -a "$BUILD_DIR/root/." "$DEMO/"
rm -f "$DEMO/BIN/COM1"
if [ -x "$BUILD_DIR/bin/ecusim" ]; then
  # The simulated ECU prints the path of its pseudo-terminal.
  "$BUILD_DIR/bin/ecusim" --link "$DEMO/BIN/COM1" --pace 38400 > "$DEMO/ecusim.pty" &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "$DEMO/BIN/COM1" ] && [ -s "$DEMO/ecusim.pty" ] && break; sleep 0.1; done
  echo "Simulated ECU on pseudo-terminal $(head -n 1 "$DEMO/ecusim.pty" 2>/dev/null) (the demo's COM1)."
fi
avvia "$DEMO"
