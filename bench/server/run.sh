#!/usr/bin/env bash
# pemberwick-server under load, on a throwaway cluster with default durability, on a free loopback port.
# Prints `<name> <value> <unit>` lines: remote procedures through the gateway (wrk, 16 connections, over a pool of
# 16 database connections) beside the same statements straight on PostgreSQL (pgbench, 16 sessions); sign-ins
# beside the hash's floor, and an authenticated call's latency during a sign-in burst; the realtime push latency.
#   bench/server/run.sh BUILD_DIR   (a release build with pemberwick-server, server_push_bench, server_hash_bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: run.sh BUILD_DIR}
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
seconds=${PEMBERWICK_BENCH_SECONDS:-5}
clients=16 # wrk connections, the server's database connections, pgbench sessions: compared at equal concurrency
sign_in_clients=32
password="bench password 0123456789"
key=$(cat "$root/server/development-publishable-key")

work=$(mktemp -d /tmp/pw-bench-server.XXXXXX)
cluster=$(mktemp -d /tmp/pw-bench-server-pg.XXXXXX) # pg-cluster hands it to the postgres user
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  "$root/scripts/pg-cluster" stop "$cluster"
  rm -rf "$work" "$cluster"
}
trap cleanup EXIT

conn=$("$root/scripts/pg-cluster" start "$cluster" 55434)
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port"
mkdir -p "$work/mail"
"$build/bin/pemberwick-server" --listen "127.0.0.1:$port" --database "$conn" --publishable-key "$key" \
  --jwt-secret-file "$work/jwt-secret" --mail-dir "$work/mail" --migrations "$root/server/sql" --pool-size "$clients" \
  --requests-per-window 1000000 --requests-per-address 1000000 --emails-per-hour 1000000 2>"$work/server.log" &
server_pid=$!
source "$root/scripts/server_wait.sh"
wait_for_server "$work/server.log" "$server_pid"

# The SQL benchmark's accounts (writers own a list, readers are at revision 1), with a real password.
"$bin/psql" "$conn" -X -q -v ON_ERROR_STOP=1 -f "$root/bench/sql/setup.sql"
hash=$(/usr/bin/python3 -c 'import sys, nacl.pwhash
print(nacl.pwhash.argon2id.str(sys.argv[1].encode(), opslimit=2, memlimit=19 << 20).decode())' "$password")
"$bin/psql" "$conn" -X -q -v ON_ERROR_STOP=1 -v hash="$hash" \
  <<<"update auth.users set password_hash = :'hash' where email like '%@bench.invalid'"
accounts() {
  "$bin/psql" "$conn" -X -qtA -F ' ' -c "select u.email, d.id, coalesce(l.id::text, '-') from auth.users u
    join public.pw_devices d on d.user_id = u.id left join public.pw_lists l on l.owner_id = u.id
    where u.email like '$1-%@bench.invalid' order by u.email" |
    /usr/bin/python3 "$here/sign_in.py" "$url" "$key" "$password" >"$work/$1.txt"
}
accounts writer
accounts reader
items() { "$bin/psql" "$conn" -X -qtA -c "select count(*) from public.pw_items"; }

# load NAME KIND ACCOUNTS CONNECTIONS SECONDS: one wrk run; fails on any failed request. Leaves the requests per
# second in $rate, the answered requests in $requests over $elapsed seconds and the 95th percentile latency (ms)
# in $p95.
rate=0
requests=0
elapsed=0
p95=0
load() {
  local output failures threads=$(($4 < 2 ? 1 : 2))
  output=$(wrk -t "$threads" -c "$4" -d "${5}s" --timeout 10s -s "$here/load.lua" "$url" -- \
    "$2" "$work/$3.txt" "$threads" "$key" "$password")
  read -r requests elapsed failures p95 < <(awk '/^requests / { print $2, $4, $6, $8 }' <<<"$output")
  if [ -z "$requests" ] || [ "$failures" -ne 0 ]; then
    echo "bench server: $1 had ${failures:-unknown} failed requests" >&2
    tail -n 5 "$work/server.log" >&2
    exit 1
  fi
  rate=$(awk -v r="$requests" -v s="$elapsed" 'BEGIN { printf "%.0f", r / s }')
}

# gateway NAME UNIT KIND ACCOUNTS: requests per second through the server, after a second of warm-up. Leaves the
# figure in $rate and the number of answered requests (warm-up included) in $answered.
answered=0
gateway() {
  load "$1" "$3" "$4" "$clients" 1
  answered=$requests
  load "$1" "$3" "$4" "$clients" "$seconds"
  answered=$((answered + requests))
  echo "$1 $rate $2"
}

# direct NAME UNIT SCRIPT: the same calls with pgbench, one session per client; the figure in $rate.
direct() {
  local output
  output=$("$bin/pgbench" "$conn" -n -M prepared -f "$here/$3" -c "$clients" -j 2 -T "$seconds" 2>&1) ||
    { echo "bench server: pgbench failed for $1:" >&2; tail -n 5 <<<"$output" >&2; exit 1; }
  rate=$(awk '/^tps = / { printf "%.0f", $3 }' <<<"$output")
  echo "$1 $rate $2"
}

# slowdown NAME THROUGH_GATEWAY STRAIGHT: how many times longer a call takes through the gateway than straight.
slowdown() {
  awk -v n="$1" -v g="$2" -v p="$3" 'BEGIN { printf "%s %.2f x\n", n, p / g }'
}

gateway "pw_snapshot_unchanged_gateway_${clients}_connections" calls/s snapshot reader
through=$rate
direct "pw_snapshot_unchanged_postgres_${clients}_sessions" calls/s pg_snapshot.sql
slowdown pw_snapshot_unchanged_gateway_slowdown "$through" "$rate"

before=$(items)
gateway "pw_mutate_gateway_${clients}_connections" changes/s mutate writer
through=$rate
# Every answered request made a new item: a repeated operation id would have been answered without a change.
if [ $(($(items) - before)) -lt "$answered" ]; then
  echo "bench server: pw_mutate answered $answered requests but added $(($(items) - before)) items" >&2
  exit 1
fi
direct "pw_mutate_postgres_${clients}_sessions" changes/s pg_mutate.sql
slowdown pw_mutate_gateway_slowdown "$through" "$rate"

# Sign-ins against the hash's floor (one verification per core at a time, as fast as one core verifies alone, and as
# fast as the cores verify side by side), and what a burst of them costs other callers: an unchanged snapshot's 95th percentile latency, one call at a time, alone
# and while the burst runs.
cores=$(nproc)
"$build/bin/server_hash_bench" 3 "$cores" >"$work/hash.out"
cat "$work/hash.out"
verify_rate=$(awk '$1 == "password_verify_1_core" { print $2 }' "$work/hash.out")
together_rate=$(awk '$1 ~ /_together$/ { print $2 }' "$work/hash.out")
load snapshot_alone snapshot reader 1 "$seconds"
idle_p95=$p95
echo "pw_snapshot_unchanged_p95_alone $idle_p95 ms"
load sign_in_burst sign_in writer "$sign_in_clients" 1 # warm-up
{ load sign_in_burst sign_in writer "$sign_in_clients" $((seconds + 2)); echo "$requests $elapsed"; } >"$work/burst.out" &
burst=$!
sleep 1
load snapshot_during_burst snapshot reader 1 "$seconds"
burst_p95=$p95
wait "$burst"
sign_in_rate=$(awk '{ printf "%.1f", $1 / $2 }' "$work/burst.out")
echo "sign_ins_${sign_in_clients}_connections $sign_in_rate sign-ins/s"
awk -v r="$sign_in_rate" -v v="$verify_rate" -v t="$together_rate" -v c="$cores" 'BEGIN {
  printf "sign_ins_of_hash_floor_%d_cores %.2f x\n", c, r / (c * v)        # against cores x one core alone
  printf "sign_ins_of_hashes_together_%d_cores %.2f x\n", c, r / t }'       # against the cores hashing side by side
echo "pw_snapshot_unchanged_p95_during_sign_ins $burst_p95 ms"
awk -v b="$burst_p95" -v i="$idle_p95" 'BEGIN { printf "pw_snapshot_unchanged_p95_sign_in_slowdown %.2f x\n", b / i }'

read -r email _ device list < <(head -n 1 "$work/writer.txt")
"$build/bin/server_push_bench" "$url" "$key" "$email" "$password" "$device" "$list" 300
