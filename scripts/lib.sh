# Sourced by the entry points: the project root and a virtual display when none is given.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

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
