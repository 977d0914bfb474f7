# shellcheck shell=bash
# Shell helpers for the tests that run the ranking service as a site does:
# a private work folder, service processes on free loopback ports, game
# records and registrations with curl. Sourced by the *_deploy tests; they
# set NAME first. Every wait polls with a deadline of HVX_WAIT seconds
# (default 90), a bound on a hang and not a measure of the machine.
# Everything started here is stopped when the script exits.

# shellcheck source=../support/private_env.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/private_env.sh"

HVX_WAIT=${HVX_WAIT:-90}
# A bound on one request's hang, however busy the machine.
HVX_REQUEST_TIME=${HVX_REQUEST_TIME:-120}
HVX_PIDS=()
WORK=""

note() { printf '%s: %s\n' "$NAME" "$*"; }
fail() {
    printf '%s: FAIL: %s\n' "$NAME" "$*" >&2
    exit 1
}
skip() {
    printf '%s: SKIP: %s\n' "$NAME" "$*"
    exit 77
}
need() {
    local p
    for p in "$@"; do
        type -P "$p" >/dev/null 2>&1 || skip "$p is not installed (scripts/deps.sh installs it)"
    done
}

# Milliseconds on the clock, for the figures the tests print.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# stop_pid PID: TERM, then KILL when it has not ended within the deadline.
stop_pid() {
    local pid=$1 i
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < HVX_WAIT * 20; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

hvx_cleanup() {
    local status=$? pid
    for pid in "${HVX_PIDS[@]}"; do
        stop_pid "$pid"
    done
    if [ -n "$WORK" ]; then
        if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
            # What the servers said, for the failure's log.
            local f
            for f in "$WORK"/*.err "$WORK"/nginx/error.log; do
                [ -s "$f" ] || continue
                echo "--- ${f#"$WORK"/} (last lines)" >&2
                tail -n 20 "$f" >&2
            done
        fi
        if [ -n "${HVX_KEEP_WORK:-}" ]; then
            echo "$NAME: work folder kept: $WORK" >&2
        else
            rm -rf "$WORK"
        fi
    fi
    exit "$status"
}

# Makes the work folder (directly under /tmp: Unix socket paths stay short),
# the home the services and the service's commands run in (service_run) and
# the trap that cleans up.
setup_work() {
    WORK=$(mktemp -d /tmp/hvx-deploy.XXXXXX)
    hvx_private_home "$WORK/home"
    trap hvx_cleanup EXIT
    # A command that fails outside a test's own checks says where.
    set -E
    trap 'hvx_status=$?; [ "$BASH_SUBSHELL" -gt 0 ] || printf "%s: FAIL: line %s: \"%s\" exited %s\n" "$NAME" "$LINENO" "$BASH_COMMAND" "$hvx_status" >&2' ERR
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# service_run ARGS...: the service's program ($BIN) with ARGS, with a home of
# its own and nothing of the caller's environment (HVX_PRIVATE_RUN).
service_run() { "${HVX_PRIVATE_RUN[@]}" "$BIN" "$@"; }

# poll DESCRIPTION COMMAND...: runs COMMAND until it succeeds, failing after
# the deadline.
poll() {
    local what=$1 i
    shift
    for ((i = 0; i < HVX_WAIT * 50; i++)); do
        "$@" && return 0
        sleep 0.02
    done
    fail "$what: not within $HVX_WAIT s"
}

# start_service LABEL ARGS...: starts the service ($BIN) on a free port of
# 127.0.0.1 with ARGS; sets SERVICE_PID and SERVICE_PORT. Its output goes to
# WORK/LABEL.out and WORK/LABEL.err.
start_service() {
    local label=$1 i port=""
    shift
    # The files exist before the loop below reads them: the background
    # process may not have opened its redirections yet.
    : >"$WORK/$label.out"
    : >"$WORK/$label.err"
    "${HVX_PRIVATE_RUN[@]}" "$BIN" --listen 127.0.0.1:0 "$@" >"$WORK/$label.out" 2>"$WORK/$label.err" &
    SERVICE_PID=$!
    HVX_PIDS+=("$SERVICE_PID")
    for ((i = 0; i < HVX_WAIT * 50; i++)); do
        port=$(sed -n 's/^listening on 127\.0\.0\.1 port \([0-9]*\)$/\1/p' "$WORK/$label.out")
        [ -n "$port" ] && break
        kill -0 "$SERVICE_PID" 2>/dev/null || fail "service $label ended at start: $(cat "$WORK/$label.err")"
        sleep 0.02
    done
    [ -n "$port" ] || fail "service $label did not report its port within $HVX_WAIT s"
    SERVICE_PORT=$port
}

# database_kind KIND SCRIPT ARGS...: KIND must be sqlite or postgres. For
# postgres without HVX_TEST_PG_URL, runs SCRIPT ARGS again under with_pg.sh
# (a private PostgreSQL server), or skips when the server programs are not
# installed.
# service_and_kind TITLE SERVICE sqlite|postgres: the arguments of the tests
# that run on either database: BIN and KIND, and NAME for their messages.
service_and_kind() {
    local title=$1
    shift
    [ $# -eq 2 ] || { echo "usage: $0 SERVICE sqlite|postgres" >&2; exit 2; }
    BIN=$1
    KIND=$2
    NAME="$title ($KIND)"
    [ -x "$BIN" ] || fail "no service program at $BIN"
}

database_kind() {
    local kind=$1 script=$2
    shift 2
    case $kind in
    sqlite) ;;
    postgres)
        if [ -z "${HVX_TEST_PG_URL:-}" ]; then
            compgen -G '/usr/lib/postgresql/*/bin/initdb' >/dev/null || [ -n "${HVX_PG_BIN:-}" ] ||
                skip "the PostgreSQL server programs are not installed (Debian package postgresql)"
            exec "$(dirname "${BASH_SOURCE[0]}")/with_pg.sh" bash "$script" "$@"
        fi
        ;;
    *) echo "usage: $script SERVICE sqlite|postgres" >&2; exit 2 ;;
    esac
}

# verify_units DIR: systemd-analyze verify accepts the single unit and an
# instance of the template in DIR, without a warning about either.
verify_units() {
    local unit out
    for unit in huevex-ranking.service huevex-ranking@8081.service; do
        out=$(cd "$WORK" && systemd-analyze verify --man=no "$1/$unit" 2>&1) ||
            { printf '%s\n' "$out" >&2; fail "systemd-analyze verify rejects $unit"; }
        if grep -q huevex-ranking <<<"$out"; then
            printf '%s\n' "$out" >&2
            fail "systemd-analyze verify warns about $unit"
        fi
    done
}

# kill9 PID: SIGKILL and reap it.
kill9() {
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# record SCORE [RIGHT WRONG HHMMSS]: the game's scrambled record. Only bash
# builtins: the tests make many of them on a busy machine.
record() {
    local score=$1 right=${2:-90} wrong=${3:-10} stamp=${4:-123456} hundredths plain
    # The answers / 299 with two decimals, rounded as printf "%.2f" rounds
    # (n * 100 / 299 never ends in exactly one half).
    hundredths=$((((right + wrong) * 200 + 299) / 598))
    printf -v plain '%d.%02d' $((hundredths / 100)) $((hundredths % 100))
    plain="$((50000 - score))/$plain/$((50000 - right))/$((50000 - wrong))/$stamp"
    plain=${plain//0/K} plain=${plain//1/T} plain=${plain//2/A} plain=${plain//3/W}
    plain=${plain//4/N} plain=${plain//5/E} plain=${plain//6/Q} plain=${plain//7/H}
    plain=${plain//8/U} plain=${plain//9/C} plain=${plain//./P} plain=${plain//\//X}
    printf '%s' "$plain"
}

# query SCORE NAME [MODE]: the raw query the game opens in a browser.
query() { printf '%s&%s&%s&' "$(record "$1")" "${3:-4}" "$2"; }

# post BASE QUERY [CURL ARGS...]: the registration form posted. Prints the
# status and the Location (empty without one), blank-separated.
post() {
    local base=$1 q=$2
    shift 2
    curl -sS -o /dev/null --max-time "$HVX_REQUEST_TIME" -w '%{http_code} %header{location}' "$@" \
        --data-urlencode "q=$q" "$base/soft/hvx/rank300sec/record.cgi" || true
}

# entry_id LOCATION: the id in an entry.cgi?id=N&new=1 location.
entry_id() { [[ $1 =~ entry\.cgi\?id=([0-9]+)\& ]] && printf '%s' "${BASH_REMATCH[1]}" || true; }

# status URL [CURL ARGS...]: the HTTP status of a GET.
status() {
    local url=$1
    shift
    curl -sS -o /dev/null --max-time "$HVX_REQUEST_TIME" -w '%{http_code}' "$@" "$url" || true
}

# has_entry BASE ID: ranking.json of the mode-4 top page lists the entry.
has_entry() {
    curl -sS --max-time "$HVX_REQUEST_TIME" "$1/soft/hvx/rank300sec/ranking.json?mode=4" | grep -q "\"id\":$2[,}]"
}

# nginx_main_conf DIR SITE_FILE: a main configuration for a private nginx in
# DIR that includes the site file in its http block.
nginx_main_conf() {
    local dir=$1 site=$2 user_line=""
    if [ "$(id -u)" -eq 0 ]; then
        user_line="user nobody $(id -gn nobody);"
    fi
    mkdir -p "$dir/tmp"
    cat >"$dir/nginx.conf" <<EOF
$user_line
worker_processes 1;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log info;
events { worker_connections 256; }
http {
    access_log $dir/access.log;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    include $site;
}
EOF
}
