#!/usr/bin/env bash
# Runs a command with an X display: the one in DISPLAY when set, otherwise virtual ones (Xvfb, on
# display numbers they find free themselves) started for the command and stopped after it.
# With --displays N, N servers start; DISPLAY names the first and QEN_TEST_DISPLAYS all of them,
# so that tests run side by side each take a display of their own (tests/support/display_lock.cpp).
# Usage: tools/with-display.sh [--displays N] COMMAND [ARGUMENT...]
set -euo pipefail

count=1
if [ "${1:-}" = "--displays" ]; then
  count=${2:?with-display: --displays needs a number}
  shift 2
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
if ! command -v Xvfb >/dev/null; then
  echo "with-display: no DISPLAY is set and Xvfb is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi

folder=$(mktemp -d)
servers=()
cleanup() {
  for server in "${servers[@]}"; do kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; done
  rm -rf "$folder"
}
trap cleanup EXIT

# Starts one server and prints the display it took. Xvfb writes the display number to the given
# file descriptor once it is ready. -noreset: a server that resets when its last client leaves
# refuses the next one meanwhile.
start_server() {
  local n=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$folder/display$n" 2>"$folder/log$n" &
  servers+=($!)
  for _ in $(seq 100); do
    [ -s "$folder/display$n" ] && return 0
    if ! kill -0 "${servers[-1]}" 2>/dev/null; then
      echo "with-display: Xvfb did not start:" >&2
      cat "$folder/log$n" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "with-display: Xvfb did not say which display it took" >&2
  exit 1
}

displays=()
for ((n = 0; n < count; ++n)); do
  start_server "$n"
  displays+=(":$(head -n1 "$folder/display$n")")
done
export DISPLAY=${displays[0]}
export QEN_TEST_DISPLAYS="${displays[*]}"
status=0
"$@" || status=$?
exit "$status"
