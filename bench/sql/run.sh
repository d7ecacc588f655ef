#!/usr/bin/env bash
# The backend's SQL under load, on a throwaway cluster with default durability (every commit
# flushed), driven by pgbench. Prints `<name> <value> <unit>` lines; the bare one-row insert is the
# floor of the same run, and each pw_mutate workload its ratio to that floor.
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

# measure NAME UNIT SCRIPT SESSIONS [PGBENCH OPTION...]: prints the rate and leaves it in $rate
measure() {
  local output
  output=$("$bin/pgbench" "$conn" -n -M prepared -f "$here/$3" -c "$4" -j "$(($4 < 2 ? 1 : 2))" -T "$seconds" "${@:5}" 2>&1) ||
    { echo "bench sql: pgbench failed for $1:" >&2; tail -n 5 <<<"$output" >&2; exit 1; }
  rate=$(awk '/^tps = / { printf "%.0f", $3 }' <<<"$output")
  echo "$1 $rate $2"
}

# ratio NAME RATE FLOOR: how many times longer a call takes than the floor's row
ratio() {
  awk -v name="$1" -v rate="$2" -v floor="$3" 'BEGIN { printf "%s_floor_ratio %.1f x\n", name, floor / rate }'
}

# mutations NAME SCRIPT SESSIONS FLOOR: a pw_mutate workload and its ratio to the floor. The update
# workloads name their record's version as :base; it starts at 1 for every measurement. Statistics
# are brought up to date first, as a running server's are: plans chosen from the setup's few rows
# would scan every item of a list for one.
mutations() {
  "$bin/psql" "$conn" -X -q -v ON_ERROR_STOP=1 -c "update public.pw_items set version = 1 where id in
    (select md5('item-' || id)::uuid from auth.users)" -c "update public.pw_lists set version = 1" -c "analyze"
  measure "$1" changes/s "$2" "$3" -D base=1
  ratio "$1" "$rate" "$4"
}

for sessions in 1 32; do
  suffix=$([ "$sessions" -eq 1 ] && echo 1_session || echo "${sessions}_sessions")
  measure "sql_insert_floor_$suffix" rows/s floor_insert.sql "$sessions"
  floor=$rate
  measure "sql_call_framing_$suffix" calls/s call_framing.sql "$sessions"
  ratio "sql_call_framing_$suffix" "$rate" "$floor"
  mutations "pw_mutate_$suffix" mutate.sql "$sessions" "$floor"
  mutations "pw_mutate_item_update_$suffix" item_update.sql "$sessions" "$floor"
  mutations "pw_mutate_list_update_$suffix" list_update.sql "$sessions" "$floor"
done
measure pw_snapshot_unchanged_1_session calls/s snapshot_unchanged.sql 1
measure pw_snapshot_unchanged_32_sessions calls/s snapshot_unchanged.sql 32
