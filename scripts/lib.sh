# Sourced by the entry points: the project root, an environment of their own, and a virtual
# display when none is given.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the scripts start must not depend on the caller's environment. Wine writes Windows file
# names to the Linux file system through the locale (under C a name outside ASCII cannot be
# written at all) and takes its user locale, and with it the texts of message box buttons,
# from it: everything runs under C.UTF-8, which Debian always has. Temporary files, the Wine
# prefix of the Windows test programs and their home folder live in the build folder, so that
# neither TMPDIR nor HOME nor the user's id chooses where.
zunta_own_environment() {
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  unset LANGUAGE
  export TMPDIR="$root/build/tmp"
  export ZUNTA_WINE_ROOT="$root/build/wine"
  unset ZUNTA_WINE_HOME WINEPREFIX WINESERVER WINEDEBUG WINEDLLOVERRIDES
  mkdir -p "$TMPDIR" "$ZUNTA_WINE_ROOT"
}

# Runs a command when the calling script ends, after those registered later.
zunta_exit_hooks=""
zunta_at_exit() {
  zunta_exit_hooks="$1; $zunta_exit_hooks"
  # shellcheck disable=SC2064
  trap "$zunta_exit_hooks" EXIT
}

# Starts Xvfb on a display that no other server holds and sets zunta_xvfb_display (":n") and
# zunta_xvfb_pid; $1 takes the server's output. A server given its number takes the lock file
# /tmp/.X<n>-lock, which servers in every network namespace see, and refuses a number that a
# live server holds. With -displayfd it takes no lock and counts a number as free when its
# abstract socket is, which is private to a network namespace: the end-to-end tests' servers,
# each in a namespace of its own, all took the same number as the scripts' own, and the first
# to end removed the socket file /tmp/.X11-unix/X<n> that the others still served, after
# which a new Wine program could not open its display.
zunta_start_xvfb() {
  local log=${1:-/dev/null} n pid
  for n in $(seq 10 299); do
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$log" 2>&1 </dev/null &
    pid=$!
    # Ready once it holds the lock and its display answers; a number taken ends it at once.
    for _ in $(seq 200); do
      kill -0 "$pid" 2>/dev/null || break
      if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$pid" ] &&
        xwd -root -silent -display ":$n" >/dev/null 2>&1; then
        zunta_xvfb_display=":$n"
        zunta_xvfb_pid=$pid
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "Xvfb did not start" >&2
  return 1
}

# Starts Xvfb unless DISPLAY is set; it ends with the calling script.
zunta_ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  zunta_start_xvfb || return 1
  zunta_at_exit "kill $zunta_xvfb_pid 2>/dev/null || true"
  export DISPLAY=$zunta_xvfb_display
}

# Keeps a wineserver running for the prefix of the Windows test programs until the calling
# script ends: one that ends after its last client may refuse a client that connects as it
# ends ("recvmsg: Connection reset by peer"), which many short test programs make likely.
zunta_persistent_wineserver() {
  (
    . "$root/cmake/wine-env"
    zunta_wine_prefix_ready || exit 1
    # One left by an earlier run of this tree would refuse the new one.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -p
  ) || return 1
  zunta_at_exit "(. '$root/cmake/wine-env' && wineserver -k) >/dev/null 2>&1 || true"
}

# Prints, as export lines, the environment that ctest gives the end-to-end tests of build
# tree $1 (the installer, the driver, the stand-in shell and the test settings).
zunta_e2e_env() {
  ctest --test-dir "$1" -R '^e2e.test_run$' --show-only=json-v1 | /usr/bin/python3 -c '
import json, shlex, sys
for test in json.load(sys.stdin)["tests"]:
    for prop in test["properties"]:
        if prop["name"] == "ENVIRONMENT":
            for item in prop["value"]:
                print("export " + shlex.quote(item))'
}
