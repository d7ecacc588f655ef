#!/usr/bin/env bash
# The journey through the real release program, as a person meets it: a private X server with a window manager,
# a session bus with the accessibility bus and a private keyring, a throwaway backend, and two installations of
# the app that journey.py drives through their accessibility tree with real pointer and key events.
#   journey.sh RELEASE-BUILD-DIR WORK-DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$2
source "$root/scripts/keyring.sh"

for program in "$build/bin/pemberwick" "$build/bin/pemberwick-server"; do
  [ -x "$program" ] || { echo "journey: $program is missing; build the release preset first" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work" # the database runs as its own user and must reach its folder
work=$(cd "$work" && pwd)

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$root/tests/server/server_fixture.sh" stop "$work/backend" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# A display of our own; -displayfd tells which number was free.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 number <"$work/display" || { echo "journey: the X server did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$number

"$root/tests/server/server_fixture.sh" start "$work/backend" 55491 55490 "$build/bin/pemberwick-server"
export PEMBERWICK_BACKEND_URL=http://127.0.0.1:55490
export PEMBERWICK_PUBLISHABLE_KEY=$(cat "$root/server/development-publishable-key")
export JOURNEY_MAIL="$work/backend/mail" JOURNEY_APP="$build/bin/pemberwick" JOURNEY_WORK="$work"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LANG=en_US.UTF-8 LC_ALL=
unset QT_QPA_PLATFORM

# The window manager runs inside the session too, so it sees the same bus; the journey ends it with the bus.
with_private_keyring "$work/keyring" bash -c '
  openbox --sm-disable >"$JOURNEY_WORK/openbox.log" 2>&1 &
  exec /usr/bin/python3 "$0" "$@"' "$root/tests/journey/journey.py" "$@"
