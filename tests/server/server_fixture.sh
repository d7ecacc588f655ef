#!/usr/bin/env bash
# The server tests' backend: a fresh cluster and pemberwick-server on a loopback port.
#   server_fixture.sh start DIR PG-PORT HTTP-PORT SERVER-BINARY
#   server_fixture.sh stop DIR
# DIR receives the e-mails (DIR/mail), the JWT secret (DIR/jwt-secret) and the server's log.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

case "$1" in
  start)
    dir=$2 pg_port=$3 http_port=$4 server=$5
    "$0" stop "$dir"
    # A fresh database per run: nothing of an earlier run (accounts, request counts) carries over.
    rm -rf "$dir/postgres" "$dir/mail" "$dir/server.log" # an old log would say "listening" before this server does
    mkdir -p "$dir/mail"
    conn=$("$root/scripts/pg-cluster" start "$dir/postgres" "$pg_port" -c fsync=off -c synchronous_commit=off)
    echo "$conn" >"$dir/connection"
    PEMBERWICK_DATABASE_URL="$conn" PEMBERWICK_LISTEN="127.0.0.1:$http_port" \
      PEMBERWICK_PUBLISHABLE_KEY="$(cat "$root/server/development-publishable-key")" \
      PEMBERWICK_JWT_SECRET_FILE="$dir/jwt-secret" PEMBERWICK_MAIL_DIR="$dir/mail" \
      PEMBERWICK_MIGRATIONS="$root/server/sql" PEMBERWICK_REQUESTS_PER_WINDOW=20 PEMBERWICK_REQUESTS_PER_ADDRESS=100000 \
      PEMBERWICK_EMAIL_INTERVAL_SECONDS=2 PEMBERWICK_EMAILS_PER_HOUR=100000 \
      nohup "$server" >"$dir/server.log" 2>&1 &
    echo $! >"$dir/server.pid"
    source "$root/scripts/server_wait.sh"
    wait_for_server "$dir/server.log" "$(cat "$dir/server.pid")"
    ;;
  stop)
    dir=$2
    if [ -f "$dir/server.pid" ]; then
      pid=$(cat "$dir/server.pid")
      if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        # A clean stop is part of what is tested.
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; echo "the server ignored SIGTERM" >&2; exit 1; fi
        grep -q "stopped" "$dir/server.log" || { echo "the server did not stop cleanly" >&2; exit 1; }
      fi
      rm -f "$dir/server.pid"
    fi
    "$root/scripts/pg-cluster" stop "$dir/postgres"
    ;;
  *) echo "usage: $0 start DIR PG-PORT HTTP-PORT SERVER | stop DIR" >&2; exit 2 ;;
esac
