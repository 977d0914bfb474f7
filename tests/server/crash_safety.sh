#!/usr/bin/env bash
# A registration the service confirmed survives the service being killed.
#
#   crash_safety.sh SERVICE sqlite|postgres
#
# A client posts a stream of distinct registrations, one after another, and
# writes down an entry's id only once its 303 has arrived. After a few of
# them (a random count) the service is killed with SIGKILL, most likely in
# the middle of the next registration, and started again on the same
# database. Every id written down must then be there, shown by the restarted
# service and listed by `huevex-ranking list`; at most one entry per kill may
# be there unconfirmed (stored, but killed before its 303 went out); and the
# database must open cleanly (PRAGMA integrity_check on SQLite). This is done
# HVX_CRASH_KILLS times (default 5).
#
# For postgres it runs itself under with_pg.sh (a private PostgreSQL server)
# unless HVX_TEST_PG_URL is already set.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/deploy_lib.sh
. "$here/deploy_lib.sh"

service_and_kind crash_safety "$@"
need curl awk
KILLS=${HVX_CRASH_KILLS:-5}

database_kind "$KIND" "$here/$(basename "$0")" "$@"

setup_work
if [ "$KIND" = sqlite ]; then
    DB=$WORK/ranking.sqlite
else
    DB=$HVX_TEST_PG_URL
fi
CONFIRMED=$WORK/confirmed.log
: >"$CONFIRMED"

# check_database LABEL: the database opens and holds every confirmed entry,
# both for a new service process and for the list command.
check_database() {
    local label=$1 base urls=() id got bad stored confirmed
    start_service "$label" --db "$DB" --rate-limit 0
    base=http://127.0.0.1:$SERVICE_PORT
    [ "$(status "$base/healthz")" = 200 ] || fail "$label: the restarted service's database does not answer"
    while read -r id; do
        urls+=(-o /dev/null "$base/soft/hvx/rank300sec/entry.cgi?id=$id")
    done <"$CONFIRMED"
    if [ ${#urls[@]} -gt 0 ]; then
        got=$(curl -sS --max-time "$HVX_REQUEST_TIME" -w '%{http_code}\n' "${urls[@]}")
        bad=$(paste -d ' ' "$CONFIRMED" <(printf '%s\n' "$got") | awk '$2 != 200 { printf "%s(%s) ", $1, $2 }')
        [ -z "$bad" ] || fail "$label: confirmed entries missing after the kill (id(status)): $bad"
    fi
    service_run list --db "$DB" --limit 1000000 >"$WORK/list.txt" 2>"$WORK/list.err" ||
        fail "$label: huevex-ranking list cannot read the database: $(cat "$WORK/list.err")"
    awk -F '\t' 'NR > 1 { print $1 }' "$WORK/list.txt" | LC_ALL=C sort >"$WORK/stored.txt"
    missing=$(LC_ALL=C sort "$CONFIRMED" | LC_ALL=C comm -23 - "$WORK/stored.txt" | tr '\n' ' ')
    [ -z "$missing" ] || fail "$label: huevex-ranking list lacks confirmed entries: $missing"
    stored=$(wc -l <"$WORK/stored.txt")
    confirmed=$(wc -l <"$CONFIRMED")
    [ "$stored" -le $((confirmed + KILLED)) ] ||
        fail "$label: $stored entries stored but only $confirmed confirmed in $KILLED kills"
    if [ "$KIND" = sqlite ] && type -P sqlite3 >/dev/null 2>&1; then
        got=$(sqlite3 "$DB" 'PRAGMA integrity_check' 2>&1) || true
        [ "$got" = ok ] || fail "$label: PRAGMA integrity_check says: $got"
    fi
    STORED=$stored
}

KILLED=0
started=$(now_ms)
for ((round = 1; round <= KILLS; round++)); do
    if [ "$round" -eq 1 ]; then
        start_service "round$round" --db "$DB" --rate-limit 0
    else
        check_database "round$round"
    fi
    pid=$SERVICE_PID
    base=http://127.0.0.1:$SERVICE_PORT
    log=$WORK/round$round.log
    : >"$log"
    # Registrations one after another; an id is written once its 303 came.
    (
        for ((i = 1; i <= 500; i++)); do
            read -r code location <<<"$(post "$base" "$(query $((round * 1000 + i)) "Crash$round-$i")" 2>/dev/null)"
            [ "$code" = 303 ] || exit 0
            id=$(entry_id "$location")
            [ -n "$id" ] || exit 0
            echo "$id" >>"$log"
        done
    ) &
    client=$!
    HVX_PIDS+=("$client")
    kill_after=$((1 + RANDOM % 6))
    poll "round $round: $kill_after confirmed registrations" \
        eval '[ "$(wc -l <"$log")" -ge "$kill_after" ] || ! kill -0 "$client" 2>/dev/null'
    [ "$(wc -l <"$log")" -ge "$kill_after" ] || fail "round $round: the client stopped after $(wc -l <"$log") registrations"
    kill9 "$pid"
    KILLED=$((KILLED + 1))
    # The client stops at its first failed request.
    poll "round $round: the client to stop" eval '! kill -0 "$client" 2>/dev/null'
    wait "$client" 2>/dev/null || true
    cat "$log" >>"$CONFIRMED"
done
check_database final
elapsed=$(($(now_ms) - started))
note "$KILLED kills after $(wc -l <"$CONFIRMED") confirmed registrations ($STORED stored); every confirmed entry kept; ${elapsed} ms"
note "passed"
