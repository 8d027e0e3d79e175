#!/usr/bin/env bash
# Runs a command with an X display: the one in DISPLAY when set, otherwise a virtual one
# (Xvfb, on a display number it finds free itself) started for the command and stopped after it.
# Usage: tools/with-display.sh COMMAND [ARGUMENT...]
set -euo pipefail

if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
if ! command -v Xvfb >/dev/null; then
  echo "with-display: no DISPLAY is set and Xvfb is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi

folder=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT

# Xvfb writes the display number it took to the given file descriptor once it is ready.
# -noreset: a server that resets when its last client leaves refuses the next one meanwhile.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$folder/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with-display: Xvfb did not start:" >&2
    cat "$folder/log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$folder/display" ]; then
  echo "with-display: Xvfb did not say which display it took" >&2
  exit 1
fi

export DISPLAY=":$(head -n1 "$folder/display")"
status=0
"$@" || status=$?
exit "$status"
