#!/usr/bin/env bash
# The backup and restore the README gives, with the database's own tools:
#
#   backup_restore.sh SERVICE sqlite|postgres
#
# A service registers two entries; a backup is taken while it runs (sqlite3's
# .backup, or pg_dump -Fc into a file of the caller's); a third entry comes
# after the backup. The backup is restored into a new database (a copy of
# the file, or pg_restore reading the dump on its standard input into a new,
# empty database) and a service started on it shows the first two entries
# and not the third, and takes a new registration. As root, PostgreSQL's
# tools run as the user postgres, as the README runs them, and the dump lies
# in a folder only root may read.
#
# For postgres it runs itself under with_pg.sh (a private PostgreSQL server)
# unless HVX_TEST_PG_URL is already set.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/deploy_lib.sh
. "$here/deploy_lib.sh"

service_and_kind backup_restore "$@"
if [ "$KIND" = postgres ]; then need curl pg_dump pg_restore createdb; else need curl sqlite3; fi
database_kind "$KIND" "$here/$(basename "$0")" "$@"

setup_work
if [ "$KIND" = sqlite ]; then
    DB=$WORK/ranking.sqlite
    RESTORED=$WORK/restored.sqlite
else
    # postgresql://USER@/hvx?host=SOCKET_FOLDER, as with_pg.sh gives it.
    DB=$HVX_TEST_PG_URL
    PG_USER=${DB#postgresql://}
    PG_USER=${PG_USER%%@*}
    PG_HOST=${DB##*host=}
    RESTORED="postgresql://$PG_USER@/hvx_restored?host=$PG_HOST"
fi

register() {
    local code location
    read -r code location <<<"$(post "$1" "$(query "$2" "$3")")"
    [ "$code" = 303 ] || fail "registering $3 answered $code"
    entry_id "$location"
}

# Made-up scores, in any order, under new names: the rules of the top of
# the board (its margin, first games and jumps) are not what this test is about.
start_service before --db "$DB" --rate-limit 0 --unverified show --record-margin 1000000 --near-top 1000000
BASE=http://127.0.0.1:$SERVICE_PORT
id1=$(register "$BASE" 1200 Kept-1)
id2=$(register "$BASE" 1300 Kept-2)
if [ "$KIND" = sqlite ]; then
    sqlite3 "$DB" ".backup $WORK/backup.sqlite" || fail "sqlite3 .backup of the running service's database failed"
else
    as_postgres=()
    if [ "$(id -u)" -eq 0 ] && id -u postgres >/dev/null 2>&1; then
        as_postgres=(runuser -u postgres --)
    fi
    "${as_postgres[@]}" pg_dump -Fc -h "$PG_HOST" -U "$PG_USER" hvx >"$WORK/backup.dump" || fail "pg_dump failed"
fi
id3=$(register "$BASE" 1400 After-3)
note "entries $id1 and $id2 before the backup, $id3 after it"

if [ "$KIND" = sqlite ]; then
    cp "$WORK/backup.sqlite" "$RESTORED"
else
    "${as_postgres[@]}" createdb -h "$PG_HOST" -U "$PG_USER" hvx_restored || fail "createdb failed"
    "${as_postgres[@]}" pg_restore --no-owner -h "$PG_HOST" -U "$PG_USER" -d hvx_restored <"$WORK/backup.dump" ||
        fail "pg_restore failed"
fi
start_service after --db "$RESTORED" --rate-limit 0 --unverified show --record-margin 1000000 --near-top 1000000
AFTER=http://127.0.0.1:$SERVICE_PORT
has_entry "$AFTER" "$id1" && has_entry "$AFTER" "$id2" || fail "the restored database lacks entry $id1 or $id2"
has_entry "$AFTER" "$id3" && fail "the restored database holds entry $id3, registered after the backup"
id4=$(register "$AFTER" 1410 New-4)
has_entry "$AFTER" "$id4" || fail "the restored database does not show a new registration"
note "restored: entries $id1 and $id2 back, $id3 not, new entry $id4 taken"
note "passed"
