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
#   (no option)  fails, naming every file, when an include of a header of the
#                tree (any form: "<lib>/...", <lib>/..., "../<lib>/...") or a
#                library's link list in src/CMakeLists.txt points upward or sideways
#   --graph      prints the include edges between folders: "<from> -> <to> <count>"
#   --self-test  plants an upward include of each form (quotes, angle brackets,
#                a relative path) in a copy of the tree and fails unless the
#                check catches every one; prints one line when it passes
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
SRC=${SRC%/}

# Every include that names a file of the tree, as "<folder of the file>
# <folder it names> <file>:<line>". The compiler looks for a quoted name
# beside the including file first and then, as for a name in angle brackets,
# under $SRC (the libraries' one include folder): "link/ClsComm.h",
# <link/ClsComm.h> and "../link/ClsComm.h" from src/core all name link.
# Names outside $SRC (Qt's, the system's) are left out.
inclusioni() {
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$SRC" \
      --include='*.h' --include='*.cpp' |
    awk -v src="$SRC" -v elenco=<(cd "$SRC" && find . -type f | sed 's|^\./||') '
      # a/./b/../c -> a/c; "" when the path climbs out of $SRC.
      function normale(p,    n, i, k, parti, pila) {
        n = split(p, parti, "/"); k = 0
        for (i = 1; i <= n; i++) {
          if (parti[i] == "" || parti[i] == ".") continue
          if (parti[i] == "..") { if (k == 0) return ""; k--; continue }
          pila[++k] = parti[i]
        }
        p = ""
        for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") pila[i]
        return p
      }
      BEGIN {
        while ((getline f < elenco) > 0) {
          esiste[f] = 1
          if (split(f, parti, "/") > 1) cartelle[parti[1]] = 1
        }
      }
      {
        # <file>:<line>:<text>
        i = index($0, ":"); file = substr($0, 1, i - 1); resto = substr($0, i + 1)
        i = index(resto, ":"); riga = substr(resto, 1, i - 1); testo = substr(resto, i + 1)
        if (!match(testo, /include[[:space:]]*("[^"]*"|<[^>]*>)/)) next
        nome = substr(testo, RSTART, RLENGTH); sub(/^include[[:space:]]*/, "", nome)
        virgolette = substr(nome, 1, 1) == "\""
        nome = substr(nome, 2, length(nome) - 2)
        rel = substr(file, length(src) + 2)            # the file under $SRC
        cartella = rel; sub(/\/?[^\/]*$/, "", cartella)
        bersaglio = ""
        if (virgolette) {
          accanto = normale(cartella "/" nome)
          if (accanto != "" && (accanto in esiste || nome ~ /^\.\.?\//)) bersaglio = accanto
        }
        if (bersaglio == "") bersaglio = normale(nome)
        split(rel, da, "/")
        if (split(bersaglio, a, "/") < 2 || !(a[1] in cartelle)) next  # not a folder of $SRC
        print da[1], a[1], file ":" riga
      }'
}

if [[ $modo == graph ]]; then
  inclusioni | awk '$1 != $2 { n[$1 " -> " $2]++ } END { for (k in n) print k, n[k] }' | sort
  exit 0
fi

if [[ $modo == self ]]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  cp -r "$SRC" "$tmp/src"
  # Each form of an include that names link from core, one a line.
  forme=('#include "link/ClsComm.h"' '#include <link/ClsComm.h>' '#include "../link/ClsComm.h"'
         '  #  include<link/ClsComm.h>')
  piantato="$tmp/src/core/Records.h"
  prima=$(wc -l <"$piantato")
  printf '%s\n' "${forme[@]}" >>"$piantato"
  "$0" "$tmp/src" >"$tmp/out" 2>&1 && true
  mancate=()
  for i in "${!forme[@]}"; do
    grep -qF "$piantato:$((prima + i + 1)): core includes link," "$tmp/out" || mancate+=("${forme[i]}")
  done
  if (( ${#mancate[@]} > 0 )); then
    echo "check-layers --self-test: FAILED, these planted upward includes were not caught:" >&2
    printf '  %s\n' "${mancate[@]}" >&2
    echo "the check said:" >&2
    sed 's/^/  /' "$tmp/out" >&2
    exit 1
  fi
  echo "check-layers --self-test: passed (each of ${#forme[@]} include forms planted in core is caught)"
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
