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

# Starts Xvfb on a free display unless DISPLAY is set; it ends with the calling script.
# Xvfb picks the display itself, so that scripts started side by side never take the same.
zunta_ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local named="${TMPDIR:-/tmp}/xvfb-display.$$"
  : >"$named"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$named" >/dev/null 2>&1 &
  zunta_at_exit "kill $! 2>/dev/null || true; rm -f '$named'"
  for _ in $(seq 100); do
    [ -s "$named" ] && break
    sleep 0.1
  done
  [ -s "$named" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(tr -d '\n' <"$named")"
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
