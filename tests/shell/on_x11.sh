#!/bin/sh
# Runs a command on a private X server (Xvfb, no window manager), as the desktop draws it rather than offscreen.
#   on_x11.sh COMMAND [ARGUMENTS...]
set -eu
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$display_file"' EXIT
tries=0
while [ ! -s "$display_file" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ]; then echo "Xvfb did not start" >&2; exit 1; fi
  sleep 0.1
done
DISPLAY=":$(cat "$display_file")" QT_QPA_PLATFORM=xcb "$@"
