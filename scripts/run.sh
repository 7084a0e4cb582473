#!/usr/bin/env bash
# Sets everything up, then starts the program. By default it runs the demo:
# its own copy of the installation tree in build/demo, with COM1 pointed at
# the simulated ECU on a pseudo-terminal, so that the program connects and
# polls without real hardware. "scripts/run.sh --real" starts the program in
# the staged tree (build/root) for use with a real cable or COM port.
# Without a display either runs in a virtual one (Xvfb) and says so.
# The build is the one scripts/test.sh makes (setup.sh --plain), so either
# command reuses the other's.
#
# Ctrl-C (or a SIGTERM to this script) ends the program first, the way its
# close box does (the ECU given back, the traffic log closed), then the
# simulated ECU and the virtual display; the script then says that the
# program has ended and with which status, and exits with that status, 0 after
# a clean end. For that the simulated ECU and the
# virtual display run in sessions of their own, out of the terminal's reach,
# and the program is told to end by this script.
# "scripts/run.sh --self-test" runs the demo headless in a private tree, sends
# it a Ctrl-C as a terminal does, and fails unless everything ended cleanly.
# Without a runtime folder (XDG_RUNTIME_DIR: a start as root outside a login
# session) the program gets a private one for its run, removed afterwards.
set -euo pipefail
SCRIPT=$(readlink -f "$0")
cd "$(dirname "$0")/.."
. scripts/runtime-privata.sh
scripts/setup.sh --plain

BUILD_DIR=${BUILD_DIR:-build}

# Runs the program in the tree $1, in a virtual display when there is none,
# with a private runtime folder when none is set, and returns its exit status,
# which its last line gives. Ctrl-C or SIGTERM asks the program to end (it ends
# as its close box would) and waits for it.
avvia() {
  local albero=$1
  local -a display=()
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if ! command -v xvfb-run >/dev/null 2>&1; then
      echo "No display and no Xvfb: start this from a desktop session, or install xvfb (scripts/setup.sh does)." >&2
      exit 1
    fi
    echo "No display: the program runs in a background virtual display (Xvfb), where it cannot be seen;" \
         "its traffic log is $albero/BIN/RxTx.TXT. Press Ctrl-C to end it."
    display=(xvfb-run -a) # takes the display down once the program has ended
  fi
  local pidfile fine=0 stato server
  runtime_privata
  pidfile=$(mktemp)
  # In a session of its own, out of the terminal's reach. The file gets the
  # program's PID, then the virtual display's (from the display's lock file).
  setsid -w "${display[@]}" sh -c 'echo $$ >"$1"
    if [ -n "$3" ]; then tr -d " " <"/tmp/.X${DISPLAY#:}-lock" >>"$1"; fi
    exec "$2"' sh "$pidfile" "$albero/BIN/VESKAR_TQL" "${display[*]}" &
  local figlio=$!
  trap 'fine=1' INT TERM
  while :; do
    if [ "$fine" = 1 ] && [ -s "$pidfile" ]; then
      kill -TERM "$(head -n 1 "$pidfile")" 2>/dev/null || true
      fine=2
    fi
    if [ "$fine" = 1 ] && kill -0 "$figlio" 2>/dev/null; then
      sleep 0.1 # not started yet: asked as soon as it has
      continue
    fi
    wait "$figlio" && stato=0 || stato=$?
    # A signal ends the wait early (a status above 128) while the program runs.
    [ "$stato" -gt 128 ] && kill -0 "$figlio" 2>/dev/null && continue
    break
  done
  trap - INT TERM
  # xvfb-run does not wait for its display to go: wait here.
  server=$(sed -n 2p "$pidfile")
  rm -f "$pidfile"
  if [ -n "$server" ]; then
    for _ in $(seq 100); do kill -0 "$server" 2>/dev/null || break; sleep 0.05; done
  fi
  fine_runtime_privata
  fine_detta "$stato"
  return "$stato"
}

# The line that closes a run of the program (the self-test looks for it).
fine_detta() {
  if [ "$1" = 0 ]; then
    echo "The program has ended (exit status 0: a clean end)."
  else
    echo "The program has ended (exit status $1)."
  fi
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

# The processes below the process $1, one PID a line.
discendenti() {
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$p"
    discendenti "$p"
  done
}

# The demo as a user without a display gets it (in the virtual display, on
# Qt's own platform for it: QT_QPA_PLATFORM unset) and as root outside a login
# session starts it (no runtime folder), in a private tree and temporary
# folder, ended by a Ctrl-C sent as a terminal sends it, to its whole process
# group. Fails unless the demo said that the program polls the simulated ECU,
# the program ran in the virtual display, the run exits 0 and its last line
# says that the program has ended with that status, the run
# says nothing of a broken X11 connection or a missing runtime folder, and
# leaves no process of its own, no port lock file holding the program's PID
# and nothing in its temporary folder behind.
self_test() {
  local gruppo programma="" stato=0 p n ambiente=""
  tmp=$(mktemp -d)
  processi=""
  trap 'for p in $processi; do kill -KILL "$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT
  mkdir "$tmp/tmp"
  (unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_RUNTIME_DIR
   TMPDIR="$tmp/tmp" DEMO_DIR="$tmp/demo" exec setsid "$SCRIPT") >"$tmp/out" 2>&1 &
  gruppo=$!
  processi=$gruppo
  # Until the demo says that the program polls the simulated ECU.
  for _ in $(seq 1200); do
    grep -q "polls its live data" "$tmp/out" 2>/dev/null && break
    kill -0 "$gruppo" 2>/dev/null || break
    sleep 0.1
  done
  processi="$gruppo $(discendenti "$gruppo")"
  for p in $processi; do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$tmp/demo/BIN/VESKAR_TQL" ] && programma=$p
  done
  [ -n "$programma" ] && ambiente=$(tr '\0' '\n' <"/proc/$programma/environ" 2>/dev/null || true)
  if [ -z "$programma" ] || ! grep -q "polls its live data" "$tmp/out"; then
    n=$(grep -c '"CMD_READ_MEM1"' "$tmp/demo/BIN/RxTx.TXT" 2>/dev/null || true)
    echo "run.sh --self-test: the demo did not say that it polls the simulated ECU" \
         "(${n:-0} live-data reads in its traffic log); its output:" >&2
    sed 's/^/  /' "$tmp/out" >&2
    exit 1
  fi
  kill -INT -- "-$gruppo"
  for _ in $(seq 600); do kill -0 "$gruppo" 2>/dev/null || break; sleep 0.1; done
  wait "$gruppo" || stato=$?
  local difetti=()
  grep -q '^DISPLAY=' <<<"$ambiente" && ! grep -q '^QT_QPA_PLATFORM=' <<<"$ambiente" ||
    difetti+=("the program did not run in the virtual display on Qt's own platform for it")
  [ "$stato" = 0 ] || difetti+=("it exited with status $stato")
  local ultima attesa
  ultima=$(tail -n 1 "$tmp/out")
  attesa=$(fine_detta "$stato")
  [ "$ultima" = "$attesa" ] || difetti+=("its last line was \"$ultima\", not \"$attesa\"")
  grep -q "X11" "$tmp/out" && difetti+=("it reported a broken X11 connection")
  grep -q "XDG_RUNTIME_DIR" "$tmp/out" && difetti+=("Qt found no runtime folder (XDG_RUNTIME_DIR)")
  [ -z "$(ls -A "$tmp/tmp")" ] ||
    difetti+=("it left $(ls -A "$tmp/tmp" | tr '\n' ' ')in the temporary folder")
  for p in $processi; do
    kill -0 "$p" 2>/dev/null && difetti+=("process $p ($(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)) still runs")
  done
  grep -qsx "$programma" /var/lock/LCK..* /run/lock/LCK..* /tmp/LCK..* /var/tmp/LCK..* &&
    difetti+=("a port lock file still holds the program's PID $programma")
  if [ ${#difetti[@]} -gt 0 ]; then
    echo "run.sh --self-test: after a Ctrl-C the demo did not end cleanly:" >&2
    printf '  %s\n' "${difetti[@]}" >&2
    echo "  its output:" >&2
    sed 's/^/    /' "$tmp/out" >&2
    exit 1
  fi
  echo "run.sh --self-test: a Ctrl-C ended the demo cleanly (exit status 0, which its last line says; program," \
       "simulated ECU and virtual display gone, no port lock or temporary file left); its last lines:"
  tail -n 3 "$tmp/out" | sed 's/^/  /'
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
  exit
fi

# The demo's tree: build/demo (DEMO_DIR changes it; the self-test uses its own).
DEMO=${DEMO_DIR:-$BUILD_DIR/demo}
mkdir -p "$DEMO"
cp -a "$BUILD_DIR/root/." "$DEMO/"
rm -f "$DEMO/BIN/COM1"
if [ -x "$BUILD_DIR/bin/ecusim" ]; then
  # The simulated ECU prints the path of its pseudo-terminal. In a session of
  # its own, so that it outlives a Ctrl-C until the program has ended.
  setsid "$BUILD_DIR/bin/ecusim" --link "$DEMO/BIN/COM1" --pace 38400 > "$DEMO/ecusim.pty" &
  SIM=$!
  trap 'kill $SIM 2>/dev/null && wait $SIM 2>/dev/null; true' EXIT
  for _ in $(seq 50); do [ -e "$DEMO/BIN/COM1" ] && [ -s "$DEMO/ecusim.pty" ] && break; sleep 0.1; done
  echo "Simulated ECU on pseudo-terminal $(head -n 1 "$DEMO/ecusim.pty" 2>/dev/null) (the demo's COM1)."
fi
# One line once the program polls the simulated ECU: its traffic log (a new
# file: the program renames the previous one at its start) holds its first
# live-data reads. Quiet when that never comes; ends with the demo.
annuncia_polling() {
  local log=$1/BIN/RxTx.TXT vecchio nuovo n pausa=""
  # Ended at once, its pause with it, when the demo ends.
  trap '[ -n "$pausa" ] && kill "$pausa" 2>/dev/null; exit 0' TERM
  vecchio=$(stat -c %i "$log" 2>/dev/null || true)
  for _ in $(seq 1200); do
    sleep 0.5 &
    pausa=$!
    wait "$pausa" || true
    nuovo=$(stat -c %i "$log" 2>/dev/null || true)
    [ -n "$nuovo" ] && [ "$nuovo" != "$vecchio" ] || continue
    n=$(grep -c '"CMD_READ_MEM1"' "$log" 2>/dev/null || true)
    if [ "${n:-0}" -ge 3 ]; then
      echo "The program is connected to the simulated ECU and polls its live data (traffic log: $log)."
      return 0
    fi
  done
}
annuncia_polling "$DEMO" &
ANNUNCIO=$!
trap 'kill $ANNUNCIO 2>/dev/null && wait $ANNUNCIO 2>/dev/null; [ -n "${SIM:-}" ] && kill $SIM 2>/dev/null && wait $SIM 2>/dev/null; true' EXIT
avvia "$DEMO"
