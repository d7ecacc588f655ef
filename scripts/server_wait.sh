# Sourced by whatever starts pemberwick-server in the background.
#   wait_for_server LOG PID   returns once LOG says the server listens; prints LOG and fails when the process ends
#                             first or 20 s pass
wait_for_server() {
  local log=$1 pid=$2
  for _ in $(seq 200); do
    grep -qs "listening on" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.1
  done
  echo "the server did not start" >&2
  cat "$log" >&2
  return 1
}
