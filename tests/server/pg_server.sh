#!/usr/bin/env bash
# A private PostgreSQL server for tests, in a folder of its own.
#   pg_server.sh start DIR   creates and starts it; prints its postgresql:// address
#   pg_server.sh stop DIR    stops it (DIR is left for the caller to delete)
# The server listens only on a Unix socket in DIR (no TCP port) and trusts
# local connections. PostgreSQL refuses to run as root, so under root it runs
# as the system user "postgres" (or "nobody" when there is none) and DIR is
# handed to that user.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
# The caller's PostgreSQL settings (PGPORT, PGHOST, PGUSER, PGTZ ...) would
# change where the tools look for the server and what its sessions see.
unset "${!PG@}"
[ $# -eq 2 ] || usage
cmd=$1
dir=$2

pgbin=${HVX_PG_BIN:-}
if [ -z "$pgbin" ]; then
  pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
fi
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
  echo "$0: PostgreSQL server programs not found (Debian package postgresql)" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  if id -u postgres >/dev/null 2>&1; then user=postgres; else user=nobody; fi
  as_user=(runuser -u "$user" --)
else
  user=$(id -un)
  as_user=()
fi

case "$cmd" in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # The socket's path must stay under the Unix limit of 107 bytes.
  if [ ${#dir} -gt 80 ]; then
    echo "$0: folder path too long for a Unix socket: $dir" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    chown "$user" "$dir"
  fi
  chmod 700 "$dir"
  # The server's user may not be able to enter the caller's working folder.
  cd "$dir"
  "${as_user[@]}" "$pgbin/initdb" -D "$dir/data" -U "$user" -E UTF8 --locale=C \
    --auth-local=trust --auth-host=reject >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
  }
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
fsync = on
synchronous_commit = on
shared_buffers = 16MB
max_connections = 40
timezone = 'UTC'
log_timezone = 'UTC'
CONF
  "${as_user[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null || {
    cat "$dir/server.log" >&2
    exit 1
  }
  "${as_user[@]}" "$pgbin/createdb" -h "$dir" -U "$user" hvx
  echo "postgresql://$user@/hvx?host=$dir"
  ;;
stop)
  [ -d "$dir/data" ] || exit 0
  cd "$dir"
  "${as_user[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 ||
    "${as_user[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  ;;
*)
  usage
  ;;
esac
