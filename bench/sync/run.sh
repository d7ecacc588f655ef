#!/usr/bin/env bash
# Two devices of one account syncing through pemberwick-server, on a throwaway cluster with default durability.
# Prints `<name> <value> <unit>` lines: propagation of an edit from one device to the other (median, p95) and the
# client CPU time of a cycle with nothing to do, for accounts of 10 lists × 30 items and 200 × 50.
#   bench/sync/run.sh BUILD_DIR   (a release build with pemberwick-server and sync_bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: run.sh BUILD_DIR}
source "$here/local_server.sh"

start_local_server "$build" 55436
"$build/bin/sync_bench" "$url" "$conn"
