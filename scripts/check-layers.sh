#!/usr/bin/env bash
# Keeps the libraries of src/ in their layers. Each library may include and
# link only libraries below its own; libraries of one layer leave each other
# alone. From the bottom:
#
#   util        clock, waits, text and number formats, paths, line files, dictionary
#   core        the ECU data model and its files, read and written without an ECU
#   link        port, frames, send and wait, dispatcher, state machine, traffic log, firmware image
#   requests    what sends through the link: the request scheduler, configuration and table transfers, start-up
#   service     the service windows and the bar control
#   mapmodel viewer   the chart pages and the signal viewer
#   mainwindow  the main window that holds them
#
# Usage: scripts/check-layers.sh [--graph] [--self-test] [src folder]
#   (no option)  fails, naming every file, when an #include "<lib>/..." or a
#                library's link list in src/CMakeLists.txt points upward or sideways
#   --graph      prints the include edges between folders: "<from> -> <to> <count>"
#   --self-test  plants an upward include in a copy of the tree and fails unless
#                the check catches it
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A LIVELLO=(
  [util]=0 [core]=1 [link]=2 [requests]=3 [service]=4 [mapmodel]=5 [viewer]=5 [mainwindow]=6
)

modo=check
case "${1:-}" in
  --graph) modo=graph; shift ;;
  --self-test) modo=self; shift ;;
esac
SRC=${1:-src}

# Every '#include "<lib>/<file>"' as "<folder of the file> <lib> <file>:<line>".
inclusioni() {
  grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z0-9_]+/' "$SRC" \
      --include='*.h' --include='*.cpp' |
    sed -E "s|^$SRC/([A-Za-z0-9_]+)/[^:]*:([0-9]+):.*\"([A-Za-z0-9_]+)/$|\1 \3 &|" |
    awk '{ split($3, p, ":"); print $1, $2, p[1] ":" p[2] }'
}

if [[ $modo == graph ]]; then
  inclusioni | awk '$1 != $2 { n[$1 " -> " $2]++ } END { for (k in n) print k, n[k] }' | sort
  exit 0
fi

if [[ $modo == self ]]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  cp -r "$SRC" "$tmp/src"
  printf '#include "link/ClsComm.h"\n' >>"$tmp/src/core/Records.h"
  if "$0" "$tmp/src" >"$tmp/out" 2>&1; then
    echo "check-layers: a planted upward include (core -> link) was not caught" >&2
    exit 1
  fi
  grep -q 'core/Records.h.*link' "$tmp/out" || { cat "$tmp/out" >&2; exit 1; }
  echo "check-layers: a planted upward include is caught:"
  sed 's/^/  /' "$tmp/out"
  exit 0
fi

errori=0
while read -r da a dove; do
  [[ $da == "$a" ]] && continue
  [[ -n ${LIVELLO[$da]+x} && -n ${LIVELLO[$a]+x} ]] || continue
  if (( ${LIVELLO[$a]} >= ${LIVELLO[$da]} )); then
    echo "$dove: $da includes $a, which is not below it" >&2
    errori=$((errori + 1))
  fi
done < <(inclusioni)

# The link lists of src/CMakeLists.txt: vt_library(<lib> LIBS ...) and
# target_link_libraries(vt_<lib> ...) name only libraries below <lib>.
cm="$SRC/CMakeLists.txt"
if [[ -f $cm ]]; then
  while read -r riga; do
    lib=$(sed -E 's/^(vt_library\(|target_link_libraries\(vt_)([A-Za-z0-9_]+).*/\2/' <<<"$riga")
    [[ -n ${LIVELLO[$lib]+x} ]] || continue
    for dip in $(grep -oE '\bvt_[A-Za-z0-9_]+' <<<"${riga#*(}" | sed 's/^vt_//'); do
      [[ $dip == "$lib" || -z ${LIVELLO[$dip]+x} ]] && continue
      if (( ${LIVELLO[$dip]} >= ${LIVELLO[$lib]} )); then
        echo "$cm: vt_$lib links vt_$dip, which is not below it" >&2
        errori=$((errori + 1))
      fi
    done
  done < <(grep -E '^[[:space:]]*(vt_library\(|target_link_libraries\(vt_)' "$cm")
fi

if (( errori > 0 )); then
  echo "check-layers: $errori include(s) or link(s) against the layer order" >&2
  exit 1
fi
echo "check-layers: every include and link of $SRC goes down"
