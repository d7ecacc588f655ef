# Sourced by bench/sync/run.sh and scripts/soak: a throwaway cluster with default durability and pemberwick-server
# on a free loopback port, both gone when the calling script exits.
#   start_local_server BUILD_DIR PG_PORT   sets conn (the database), url (the server), work (its files)
#   local_server_options                   the server options besides --listen and --database (for more servers)

local_server_options() {
  echo --publishable-key "$(cat "$root/server/development-publishable-key")" \
    --jwt-secret-file "$work/jwt-secret" --mail-dir "$work/mail" --migrations "$root/server/sql" \
    --requests-per-window 1000000 --requests-per-address 1000000 --emails-per-hour 1000000
}

start_local_server() {
  local build=$1 pg_port=$2
  work=$(mktemp -d /tmp/pw-sync.XXXXXX)
  cluster=$(mktemp -d /tmp/pw-sync-pg.XXXXXX) # pg-cluster hands it to the postgres user
  server_pid=""
  trap stop_local_server EXIT
  conn=$("$root/scripts/pg-cluster" start "$cluster" "$pg_port")
  local port
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  url="http://127.0.0.1:$port"
  mkdir -p "$work/mail"
  # shellcheck disable=SC2046 # the options are words without spaces
  "$build/bin/pemberwick-server" --listen "127.0.0.1:$port" --database "$conn" $(local_server_options) \
    2>"$work/server.log" &
  server_pid=$!
  source "$root/scripts/server_wait.sh"
  wait_for_server "$work/server.log" "$server_pid" || exit 1
}

stop_local_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  "$root/scripts/pg-cluster" stop "$cluster"
  rm -rf "$work" "$cluster"
}
