#!/usr/bin/env bash
# Runs a command with a private PostgreSQL server: starts one in a new
# temporary folder, exports its address as HVX_TEST_PG_URL, runs the command,
# and always stops the server and deletes the folder afterwards.
#   with_pg.sh COMMAND [ARGS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The server's address is HVX_TEST_PG_URL alone: none of the caller's
# PostgreSQL settings (PGHOST, PGPORT, PGUSER, PGTZ, PGOPTIONS ...) reaches
# the command or the libpq it uses.
unset "${!PG@}"

# Directly under /tmp: short enough for the socket path, and reachable by the
# server's own user when this runs as root.
dir=$(mktemp -d /tmp/hvx-pg.XXXXXX)
cleanup() {
  "$here/pg_server.sh" stop "$dir" || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

url=$("$here/pg_server.sh" start "$dir")
export HVX_TEST_PG_URL="$url"
status=0
"$@" || status=$?
exit "$status"
