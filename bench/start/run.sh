#!/usr/bin/env bash
# The real program's start over a local account of 10,000 items, under its private keyring on a virtual X display
# with a window manager: from exec to the window on screen (the program shows it once the workspace's first frame
# is ready), and the program's resident memory then. Median of several starts.
#   bench/start/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/keyring.sh"
items=10000
starts=7

work=$(mktemp -d)
display=:$((200 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display PEMBERWICK_PROFILE=bench-start
sleep 1
openbox >/dev/null 2>&1 &

# Inside the keyring's session: one start makes the local account, the seed fills it, then the timed starts.
cd "$work"
with_private_keyring "$work/keyring" bash -s "$build" "$items" "$starts" <<'INSIDE'
set -euo pipefail
build=$1 items=$2 starts=$3
app="$build/bin/pemberwick"
now() { date +%s%N; }
shown() { xdotool search --onlyvisible --name '^Pemberwick$' >/dev/null 2>&1; }
# Starts the program and prints "<milliseconds to the window> <resident kB then>".
start() {
  local begin pid end rss
  begin=$(now)
  "$app" >/dev/null 2>&1 &
  pid=$!
  until shown; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window showed" >&2; exit 1; }
    sleep 0.01 # the probe leaves the program the cores
  done
  end=$(now)
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" || true
  while shown; do sleep 0.05; done
  echo "$(((end - begin) / 1000000)) $rss"
}
start >/dev/null
"$build/bin/seed_profile" Vorrat "$items" >/dev/null
for _ in $(seq "$starts"); do start; done >runs
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "start_real_program_${items}_items_window_shown $(cut -d' ' -f1 runs | median) ms"
echo "start_real_program_${items}_items_resident $(($(cut -d' ' -f2 runs | median) / 1024)) MB"
INSIDE
