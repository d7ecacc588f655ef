# A private Secret Service keyring for machines without a desktop keyring (bare servers, Xvfb, CI).
# Usage: source this file, then `with_private_keyring DIR COMMAND...` runs COMMAND on a session bus whose
# keyring lives in DIR. The keyring's password is kept beside it (0600), so this is for development profiles only.
with_private_keyring() {
  local dir=$1
  shift
  mkdir -p -m 0700 "$dir/home" "$dir/runtime"
  local password_file="$dir/keyring-password"
  if [ ! -s "$password_file" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 >"$password_file")
  fi
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_DATA_HOME="$dir/home/.local/share" \
    dbus-run-session -- bash -c '
      password_file=$1; shift
      eval "$(gnome-keyring-daemon --unlock --components=secrets <"$password_file")" >/dev/null
      exec "$@"' keyring "$password_file" "$@"
}

has_secret_service() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] &&
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

# Runs PROGRAM as the program of a profile that scripts/run prepared: its settings, its name, its keyring.
# Usage: run_in_profile PROFILE PROGRAM [ARGUMENTS...]
run_in_profile() {
  local profile=$1 program=$2
  shift 2
  case "$profile" in
    *[!A-Za-z0-9_-]*|"") echo "a profile name has letters, digits, - and _ only" >&2; return 2 ;;
  esac
  local profile_dir="$root/.run/profiles/$profile"
  [ -d "$profile_dir" ] || { echo "no profile $profile; start it with scripts/run first" >&2; return 1; }
  # What scripts/run chose for the profile: backend address and key, display.
  [ -f "$profile_dir/environment" ] && source "$profile_dir/environment"
  export PEMBERWICK_PROFILE=$profile
  [ "$profile" = default ] && unset PEMBERWICK_PROFILE
  if has_secret_service; then
    exec "$program" "$@"
  else
    with_private_keyring "$profile_dir/keyring" "$program" "$@"
  fi
}
