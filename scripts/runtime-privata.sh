# Sourced by the scripts that start the program or its tests.
#
# Qt wants a runtime folder of the user's own (XDG_RUNTIME_DIR). A login
# session sets one; a start as root from a console, a container or a job has
# none, and Qt then warns on stderr and makes a runtime-<user> folder under
# the temporary folder that nobody removes. runtime_privata makes a private
# one (mode 0700) under the temporary folder when none is set and exports it;
# fine_runtime_privata removes the one it made, and nothing when the caller
# had its own.

runtime_privata() {
  [ -z "${XDG_RUNTIME_DIR:-}" ] || return 0
  VT_RUNTIME_PRIVATA=$(mktemp -d "${TMPDIR:-/tmp}/vt-runtime.XXXXXX")
  chmod 700 "$VT_RUNTIME_PRIVATA"
  export XDG_RUNTIME_DIR=$VT_RUNTIME_PRIVATA
}

fine_runtime_privata() {
  [ -n "${VT_RUNTIME_PRIVATA:-}" ] || return 0
  rm -rf "$VT_RUNTIME_PRIVATA"
  unset XDG_RUNTIME_DIR VT_RUNTIME_PRIVATA
}
