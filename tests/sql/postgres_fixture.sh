#!/usr/bin/env bash
# The tests' PostgreSQL: a fresh throwaway cluster with the migrations applied, and its removal.
#   postgres_fixture.sh start DIR PORT SERVER-BINARY   (writes the connection string to DIR/connection)
#   postgres_fixture.sh stop DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

case "$1" in
  start)
    "$root/scripts/pg-cluster" stop "$2"
    rm -rf "$2"
    # Durability is of no use for a cluster that lives as long as one test run.
    conn=$("$root/scripts/pg-cluster" start "$2" "$3" -c fsync=off -c synchronous_commit=off -c full_page_writes=off)
    "$4" --migrate-only --database "$conn" --migrations "$root/server/sql" >/dev/null
    echo "$conn" >"$2/connection"
    ;;
  stop)
    "$root/scripts/pg-cluster" stop "$2"
    rm -rf "$2"
    ;;
  *) echo "usage: $0 start DIR PORT SERVER-BINARY | stop DIR" >&2; exit 2 ;;
esac
