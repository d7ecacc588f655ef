#!/usr/bin/env bash
# Applies the migrations of this folder to a database, in file-name order, each once.
#   server/sql/migrate.sh CONNECTION-STRING
# The scheme (tracking table, advisory lock, one transaction per file) is described at the top of
# 001_roles.sql; pemberwick-server applies the same files the same way at start.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
psql=${PG_BIN:-/usr/lib/postgresql/15/bin}/psql
[ $# -eq 1 ] || { echo "usage: $0 CONNECTION-STRING" >&2; exit 2; }

{
  echo "set client_min_messages = warning;"
  echo "select pg_advisory_lock(7320417) as pw_locked \\gset"
  echo "create table if not exists public.pw_schema_migrations (name text primary key, applied_at timestamptz not null default now());"
  for file in "$here"/[0-9][0-9][0-9]_*.sql; do
    printf '\\set pw_migration %s\n' "$(basename "$file")"
    echo "select not exists (select from public.pw_schema_migrations where name = :'pw_migration') as pw_pending \\gset"
    echo "\\if :pw_pending"
    echo "begin;"
    printf "\\\\i '%s'\n" "$file"
    echo "insert into public.pw_schema_migrations (name) values (:'pw_migration');"
    echo "commit;"
    echo "\\echo applied :pw_migration"
    echo "\\endif"
  done
} | "$psql" "$1" -X -q -v ON_ERROR_STOP=1
