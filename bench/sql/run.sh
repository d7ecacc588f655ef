#!/usr/bin/env bash
# The backend's SQL under load, on a throwaway cluster with default durability (every commit
# flushed), driven by pgbench. Prints `<name> <value> <unit>` lines; the bare one-row insert is the
# floor of the same run.
#   bench/sql/run.sh BUILD-DIR   (its bin/pemberwick-server migrates the cluster)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
seconds=${PEMBERWICK_BENCH_SECONDS:-5}

cluster=$(mktemp -d /tmp/pw-bench-sql.XXXXXX)
trap '"$root/scripts/pg-cluster" stop "$cluster"; rm -rf "$cluster"' EXIT
conn=$("$root/scripts/pg-cluster" start "$cluster" 55433)
"$1/bin/pemberwick-server" --migrate-only --database "$conn" --migrations "$root/server/sql" >/dev/null
"$bin/psql" "$conn" -X -q -v ON_ERROR_STOP=1 -f "$here/setup.sql"

# measure NAME UNIT SCRIPT SESSIONS
measure() {
  local output tps
  output=$("$bin/pgbench" "$conn" -n -M prepared -f "$here/$3" -c "$4" -j "$(($4 < 2 ? 1 : 2))" -T "$seconds" 2>&1) ||
    { echo "bench sql: pgbench failed for $1:" >&2; tail -n 5 <<<"$output" >&2; exit 1; }
  tps=$(awk '/^tps = / { print $3 }' <<<"$output")
  printf '%s %.0f %s\n' "$1" "$tps" "$2"
}

measure sql_insert_floor_1_session rows/s floor_insert.sql 1
measure pw_mutate_1_session changes/s mutate.sql 1
measure sql_insert_floor_32_sessions rows/s floor_insert.sql 32
measure pw_mutate_32_sessions changes/s mutate.sql 32
measure pw_snapshot_unchanged_1_session calls/s snapshot_unchanged.sql 1
measure pw_snapshot_unchanged_32_sessions calls/s snapshot_unchanged.sql 32
