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

# Starts Xvfb on a free display unless DISPLAY is set; it ends with the calling script.
zunta_ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  zunta_xvfb_pid=$!
  trap 'kill $zunta_xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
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
