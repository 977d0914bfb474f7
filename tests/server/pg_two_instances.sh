#!/usr/bin/env bash
# Two instances of the ranking service on one PostgreSQL database, as a site
# scales out behind nginx. Each instance caches its pages and drops them when
# PostgreSQL notifies it that another connection changed the entries; without
# that, the other instance would show its old pages until it restarts.
#
#   pg_two_instances.sh SERVICE
#
# Runs itself under with_pg.sh (a private PostgreSQL server) unless
# HVX_TEST_PG_URL is already set. Checks:
# - a registration through one instance shows in the other's (cached)
#   ranking.json, both ways; the time it took is printed;
# - an entry deleted with `huevex-ranking delete --db URL ID` leaves both
#   instances' ranking.json and entry pages.
# Without the notification a cached page stays stale for good, so a deadline
# of HVX_WAIT (a bound on a hang) tells the fault apart without timing the
# machine.
set -euo pipefail

NAME=pg_two_instances
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/deploy_lib.sh
. "$here/deploy_lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 SERVICE" >&2; exit 2; }
BIN=$1
[ -x "$BIN" ] || fail "no service program at $BIN"
need curl
if [ -z "${HVX_TEST_PG_URL:-}" ]; then
    compgen -G '/usr/lib/postgresql/*/bin/initdb' >/dev/null || [ -n "${HVX_PG_BIN:-}" ] ||
        skip "the PostgreSQL server programs are not installed (Debian package postgresql)"
    exec "$here/with_pg.sh" bash "$here/$(basename "$0")" "$@"
fi
DB=$HVX_TEST_PG_URL
# How long to wait for the other instance before calling its page stale for
# good, in milliseconds.
LIMIT_MS=$((HVX_WAIT * 1000))

setup_work
# Made-up scores, in any order, under new names: the rules of the top of
# the board (its margin, first games and jumps) are not what this test is about.
start_service a --db "$DB" --rate-limit 0 --unverified show --record-margin 1000000 --near-top 1000000
A=http://127.0.0.1:$SERVICE_PORT
start_service b --db "$DB" --rate-limit 0 --unverified show --record-margin 1000000 --near-top 1000000
B=http://127.0.0.1:$SERVICE_PORT

# shows_within BASE ID WANT: polls BASE's ranking.json (and, for an entry
# that should be gone, its entry page) until the entry is there (WANT=yes) or
# gone (WANT=no); sets ELAPSED to the milliseconds since START. Fails after
# LIMIT_MS.
shows_within() {
    local base=$1 id=$2 want=$3 now
    while :; do
        now=$(now_ms)
        ELAPSED=$((now - START))
        if [ "$want" = yes ]; then
            has_entry "$base" "$id" && return 0
        elif ! has_entry "$base" "$id" &&
            [ "$(status "$base/soft/hvx/rank300sec/entry.cgi?id=$id")" = 404 ]; then
            return 0
        fi
        if [ "$ELAPSED" -gt "$LIMIT_MS" ]; then
            [ "$want" = yes ] && fail "entry $id did not show on $base within $LIMIT_MS ms"
            fail "deleted entry $id still shows on $base after $LIMIT_MS ms"
        fi
        sleep 0.005
    done
}

# Both instances have the ranking page cached before each registration.
first_id=""
figures=()
for way in "a b" "b a" "a b"; do
    read -r from to <<<"$way"
    from_base=$A to_base=$B
    [ "$from" = a ] || { from_base=$B to_base=$A; }
    curl -sS -o /dev/null "$A/soft/hvx/rank300sec/ranking.json?mode=4"
    curl -sS -o /dev/null "$B/soft/hvx/rank300sec/ranking.json?mode=4"
    score=$((800 + ${#figures[@]}))
    read -r code location <<<"$(post "$from_base" "$(query "$score" "Scale-$from${#figures[@]}")")"
    START=$(now_ms)
    [ "$code" = 303 ] || fail "registration through instance $from answered $code"
    id=$(entry_id "$location")
    [ -n "$id" ] || fail "registration through instance $from led to \"$location\""
    [ -n "$first_id" ] || first_id=$id
    has_entry "$from_base" "$id" || fail "instance $from does not show its own new entry $id"
    shows_within "$to_base" "$id" yes
    figures+=("$from→$to ${ELAPSED} ms")
done
note "a registration showed on the other instance after: ${figures[*]}"

# A moderator deletes an entry that both instances have cached pages of.
id=$first_id
for base in "$A" "$B"; do
    [ "$(status "$base/soft/hvx/rank300sec/entry.cgi?id=$id")" = 200 ] || fail "no entry page for $id on $base"
    has_entry "$base" "$id" || fail "entry $id is not on $base's ranking"
done
out=$(service_run delete --db "$DB" "$id" 2>"$WORK/delete.err") || fail "huevex-ranking delete $id failed: $out $(cat "$WORK/delete.err")"
START=$(now_ms)
[ "$out" = "deleted $id" ] || fail "huevex-ranking delete $id said: $out"
grep -q "^huevex-ranking: deleted entry $id (mode 4, score " "$WORK/delete.err" ||
    fail "huevex-ranking delete $id logged: $(cat "$WORK/delete.err")"
shows_within "$A" "$id" no
gone_a=$ELAPSED
shows_within "$B" "$id" no
note "deleted entry $id left both instances' pages after ${gone_a} ms (a) and ${ELAPSED} ms (b)"
note "passed"
