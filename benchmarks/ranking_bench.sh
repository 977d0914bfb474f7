#!/usr/bin/env bash
# Measures the ranking service (huevex-ranking) with wrk on loopback and
# prints each figure beside its target, with a summary table. scripts/bench.sh
# runs it as its part "ranking"; it can also run alone on built programs:
#
#   benchmarks/ranking_bench.sh --build DIR [--quick] [--keep]
#
# DIR holds huevex-ranking and benchmarks/hvx_ranking_fill (bench.sh builds
# both). The service, wrk, nginx and PostgreSQL all run on CPU core 0
# (taskset): they share one core, as on a one-core host, and whatever keeps
# the other core busy does not take their place. Other programs may still
# run on core 0; the load average printed first tells how busy the machine
# was.
#
#   1. pages          GET ranking.cgi with 10,000 entries per mode, 64
#                     connections: requests/s and p99 latency, against nginx
#                     (one worker) serving a saved copy of the same page
#   2. registrations  the confirmation page (GET record.cgi?...) and the POST
#                     of that record, alternating, every record a new game
#                     signed by a player's key under a new name, as a
#                     player's first registration of a name is (its
#                     signature verified, the name bound to the key):
#                     one instance on SQLite, then two instances on one
#                     PostgreSQL server; then the entries stored against the
#                     303 answers wrk counted
#   3. memory         VmHWM and VmRSS of an idle instance, and of one serving
#                     100,000 entries after a request for every ranking page;
#                     before those, how long the first and last pages take
#                     to make afresh, as after a registration
#
# Each wrk run lasts 10 s (5 s with --quick); the whole part takes about
# one and a half minutes (half a minute with --quick, which also requests
# only every fourth page for the memory figure). --keep keeps the work
# folder (databases, logs, wrk outputs).
# A missed target is reported, not failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"

# shellcheck source=SCRIPTDIR/bench_options.sh
. "$here/bench_options.sh"
bench_options "$@"
server="$build/huevex-ranking"
fill="$build/benchmarks/hvx_ranking_fill"
made_game="$build/tests/hvx-made-game"
for f in "$server" "$fill" "$made_game"; do
    [ -x "$f" ] || { echo "ranking_bench.sh: $f is not built" >&2; exit 1; }
done
for t in wrk nginx curl taskset python3; do
    command -v "$t" >/dev/null 2>&1 || { echo "ranking_bench.sh: $t is missing (scripts/deps.sh)" >&2; exit 1; }
done

core=0
seconds=10
page_step=1
[ "$quick" -eq 0 ] || { seconds=5; page_step=4; }
connections=64
base=/soft/hvx/rank300sec
on_core=(taskset -c "$core")

note() { printf 'bench: %s\n' "$*" >&2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/hvx-rbench.XXXXXX")
pg_dir=""
pids=()
cleanup()
{
    local rc=$? pid
    set +e
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    if [ -n "$pg_dir" ]; then
        "$root/tests/server/pg_server.sh" stop "$pg_dir"
        rm -rf "$pg_dir"
    fi
    if [ "$keep" -eq 1 ]; then
        echo "ranking_bench.sh: work folder kept: $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# forget_pid PID: a process that has ended and been waited for.
forget_pid()
{
    local i
    for i in "${!pids[@]}"; do
        [ "${pids[$i]}" != "$1" ] || unset 'pids[i]'
    done
}
stop_pid()
{
    if kill "$1" 2>/dev/null; then
        wait "$1" 2>/dev/null || true
    fi
    forget_pid "$1"
}

# until_ok SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds;
# returns 1 when SECONDS pass first.
until_ok()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# start_service NAME DB: an instance on core 0 with no registration limit
# and no cap on one address's connections (wrk's connections all come from
# 127.0.0.1 and stand for many clients), on a free loopback port. Sets
# svc_pid and svc_port.
start_service()
{
    local name=$1 db=$2
    "${on_core[@]}" "$server" --listen 127.0.0.1:0 --db "$db" --rate-limit 0 --max-connections-per-address 0 \
        >"$work/$name.out" 2>"$work/$name.err" &
    svc_pid=$!
    pids+=("$svc_pid")
    if ! until_ok 30 grep -q ' port ' "$work/$name.out"; then
        cat "$work/$name.err" >&2
        echo "ranking_bench.sh: the service \"$name\" did not start" >&2
        exit 1
    fi
    svc_port=$(sed -n 's/^listening on .* port \([0-9]*\)$/\1/p' "$work/$name.out" | head -n 1)
}

free_port()
{
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# run_wrk OUT CONNECTIONS URL SCRIPT [SCRIPT ARGUMENTS...]: wrk on core 0
# for the run's length, its report in OUT.
run_wrk()
{
    local out=$1 conns=$2 url=$3 script=$4
    shift 4
    "${on_core[@]}" wrk -t1 -c"$conns" -d"${seconds}s" --latency -s "$script" "$url" -- "$@" >"$out"
}

# hvx KEY FILE: a figure a wrk script printed as "hvx KEY VALUE" (0 if none).
hvx() { awk -v k="$2" '$1 == "hvx" && $2 == k { v = $3 } END { print v + 0 }' "$1"; }

# cpu_ns PID...: nanoseconds the processes (all their threads) have spent on
# a CPU. Divided by the requests, it is the cost of one request, whatever
# else kept the core busy meanwhile.
cpu_ns()
{
    local pid
    for pid in "$@"; do
        cat /proc/"$pid"/task/*/schedstat 2>/dev/null || true
    done | awk '{ n += $1 } END { printf "%.0f", n }'
}
# The PostgreSQL server's processes: the postmaster and its children.
pg_pids()
{
    local main
    main=$(head -n 1 "$pg_dir/data/postmaster.pid")
    echo "$main" $(pgrep -P "$main" || true)
}

# status_kb PID FIELD: VmHWM or VmRSS in kB.
status_kb() { awk -v f="$2:" '$1 == f { print $2 }' /proc/"$1"/status; }

# Entries whose name starts with PREFIX (the benchmark's registrations).
entries_named()
{
    "$server" export --db "$1" | awk -F, -v p="$2" 'NR > 1 && index($3, p) == 1 { n++ } END { print n + 0 }'
}

# The summary rows: figure, measured, target, verdict.
summary=()
row() { summary+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"); }
verdict() { if awk "BEGIN { exit !($1) }"; then echo PASS; else echo MISS; fi; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

print_summary()
{
    printf '%s\n' "${summary[@]}" | awk -F'\t' '
        { for (i = 1; i <= 4; i++) { c[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
        END {
            h[1] = "figure"; h[2] = "measured"; h[3] = "target"; h[4] = ""
            for (i = 1; i <= 3; i++) if (length(h[i]) > w[i]) w[i] = length(h[i])
            w[4] = 4
            line = "+"
            for (i = 1; i <= 4; i++) { s = ""; for (j = 0; j < w[i] + 2; j++) s = s "-"; line = line s "+" }
            print ""; print "Summary (ranking service)"; print line
            printf "|"; for (i = 1; i <= 4; i++) printf " %-" w[i] "s |", h[i]; print ""
            print line
            for (r = 1; r <= NR; r++) {
                printf "|"; for (i = 1; i <= 4; i++) printf " %-" w[i] "s |", c[r, i]; print ""
            }
            print line
        }'
}

echo
echo "Ranking service: huevex-ranking, wrk, nginx and PostgreSQL on core $core; load average now:" \
     "$(cut -d' ' -f1-3 /proc/loadavg)"

# ---------------------------------------------------------------------------
# 1. The ranking page against nginx serving the same bytes.
note "ranking: filling SQLite with 10,000 entries per mode"
sqlite_db=$work/ranking.sqlite
"$fill" --db "$sqlite_db" --per-mode 10000 >/dev/null
start_service sqlite "$sqlite_db"
page_url="http://127.0.0.1:$svc_port$base/ranking.cgi"
www=$work/nginx/www
mkdir -p "$www$base" "$work/nginx/tmp"
# The first request makes the page (and caches it); the copy is what nginx serves.
curl -sf -D "$work/page.headers" -o "$www$base/ranking.cgi" "$page_url"
page_bytes=$(wc -c <"$www$base/ranking.cgi")

note "ranking: the page from the service, $connections connections, ${seconds} s"
cpu0=$(cpu_ns "$svc_pid")
run_wrk "$work/wrk-page-service.txt" "$connections" "$page_url" "$here/ranking_pages.lua"
svc_cpu=$(( $(cpu_ns "$svc_pid") - cpu0 ))

# nginx answers with the service's own extra headers (security policy,
# cache control), so both send about the same bytes. One worker, on the same
# core; keep-alive connections are never closed by count, as the service
# never closes them either.
extra_headers=$(tr -d '\r' <"$work/page.headers" | awk -F': ' '
    NR > 1 && NF >= 2 && tolower($1) !~ /^(content-type|content-length|connection|date|server|keep-alive)$/ \
        && $2 !~ /[$"]/ { printf "        add_header %s \"%s\" always;\n", $1, substr($0, length($1) + 3) }')
content_type=$(tr -d '\r' <"$work/page.headers" | awk -F': ' 'tolower($1) == "content-type" { print $2 }')
start_nginx()
{
    local port=$1
    {
        [ "$(id -u)" -ne 0 ] || echo "user root;"
        cat <<CONF
daemon off;
master_process on;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000000;
    client_body_temp_path $work/nginx/tmp/body;
    proxy_temp_path $work/nginx/tmp/proxy;
    fastcgi_temp_path $work/nginx/tmp/fastcgi;
    uwsgi_temp_path $work/nginx/tmp/uwsgi;
    scgi_temp_path $work/nginx/tmp/scgi;
    types { }
    default_type "$content_type";
    server {
        listen 127.0.0.1:$port;
        root $www;
$extra_headers
    }
}
CONF
    } >"$work/nginx/nginx.conf"
    "${on_core[@]}" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" \
        >"$work/nginx/out.log" 2>&1 &
    nginx_pid=$!
    pids+=("$nginx_pid")
    if until_ok 10 curl -sf -o /dev/null "http://127.0.0.1:$port$base/ranking.cgi"; then
        return 0
    fi
    stop_pid "$nginx_pid"
    return 1
}
nginx_port=""
for attempt in 1 2 3 4 5; do
    port=$(free_port)
    if start_nginx "$port"; then
        nginx_port=$port
        break
    fi
done
if [ -z "$nginx_port" ]; then
    cat "$work/nginx/error.log" "$work/nginx/out.log" >&2 || true
    echo "ranking_bench.sh: nginx did not start" >&2
    exit 1
fi
nginx_url="http://127.0.0.1:$nginx_port$base/ranking.cgi"
cmp -s "$www$base/ranking.cgi" <(curl -sf "$nginx_url") ||
    { echo "ranking_bench.sh: nginx does not serve the saved page" >&2; exit 1; }
note "ranking: the saved page from nginx, $connections connections, ${seconds} s"
nginx_all=("$nginx_pid" $(pgrep -P "$nginx_pid" || true))
cpu0=$(cpu_ns "${nginx_all[@]}")
run_wrk "$work/wrk-page-nginx.txt" "$connections" "$nginx_url" "$here/ranking_pages.lua"
ngx_cpu=$(( $(cpu_ns "${nginx_all[@]}") - cpu0 ))
stop_pid "$nginx_pid"

rate_of() { calc "%.0f" "$(hvx "$1" requests) / ($(hvx "$1" duration_us) / 1e6)"; }
svc_rate=$(rate_of "$work/wrk-page-service.txt")
ngx_rate=$(rate_of "$work/wrk-page-nginx.txt")
svc_p99=$(calc "%.2f" "$(hvx "$work/wrk-page-service.txt" p99_us) / 1000")
svc_p50=$(calc "%.2f" "$(hvx "$work/wrk-page-service.txt" p50_us) / 1000")
ngx_p99=$(calc "%.2f" "$(hvx "$work/wrk-page-nginx.txt" p99_us) / 1000")
ngx_p50=$(calc "%.2f" "$(hvx "$work/wrk-page-nginx.txt" p50_us) / 1000")
ratio=$(calc "%.2f" "$svc_rate / $ngx_rate")
errors=$(( $(hvx "$work/wrk-page-service.txt" errors) + $(hvx "$work/wrk-page-nginx.txt" errors) ))
echo "1. Ranking page ($base/ranking.cgi, $page_bytes bytes, 10,000 entries per mode), wrk -t1 -c$connections -d${seconds}s"
per_request() { calc "%.0f" "$1 / 1000 / $(hvx "$2" requests)"; }
echo "   service: $svc_rate requests/s, p50 $svc_p50 ms, p99 $svc_p99 ms;" \
     "CPU $(per_request "$svc_cpu" "$work/wrk-page-service.txt") us per request"
echo "   nginx (the saved page, 1 worker): $ngx_rate requests/s, p50 $ngx_p50 ms, p99 $ngx_p99 ms;" \
     "CPU $(per_request "$ngx_cpu" "$work/wrk-page-nginx.txt") us per request"
[ "$errors" -eq 0 ] || echo "   errors (non-2xx answers, broken connections): $errors"
echo "   service / nginx: $ratio   [target >= 1.0] $(verdict "$ratio >= 1.0")"
echo "   service p99: $svc_p99 ms   [target <= 10 ms] $(verdict "$svc_p99 <= 10")"
row "ranking page: service / nginx" "$svc_rate / $ngx_rate = $ratio" ">= 1.0" "$(verdict "$ratio >= 1.0")"
row "ranking page: service p99" "$svc_p99 ms" "<= 10 ms" "$(verdict "$svc_p99 <= 10")"

# The entry page of a verified game of 900 answers, with its chart.
entry_url="http://127.0.0.1:$svc_port$base/entry.cgi?id=1"
entry_bytes=$(curl -sf "$entry_url" | wc -c)
note "ranking: the entry page with its chart, $connections connections, ${seconds} s"
run_wrk "$work/wrk-entry.txt" "$connections" "$entry_url" "$here/ranking_pages.lua"
entry_p99=$(calc "%.2f" "$(hvx "$work/wrk-entry.txt" p99_us) / 1000")
entry_p50=$(calc "%.2f" "$(hvx "$work/wrk-entry.txt" p50_us) / 1000")
echo "1b. Entry page with its chart ($base/entry.cgi?id=1, $entry_bytes bytes, 900 answers): $(rate_of "$work/wrk-entry.txt") requests/s," \
     "p50 $entry_p50 ms, p99 $entry_p99 ms   [target <= 10 ms] $(verdict "$entry_p99 <= 10")"
row "entry page with chart: p99" "$entry_p99 ms" "<= 10 ms" "$(verdict "$entry_p99 <= 10")"

# ---------------------------------------------------------------------------
# 2. Registrations.
# report_registrations LABEL TARGET PREFIXES WRK-OUTPUTS...: the rate of 303
# answers, and the entries stored against them. Entries a POST stored while
# wrk stopped (at most one per connection) have no 303 counted. cpu_text
# names the CPU time the run took, per registration.
report_registrations()
{
    local label=$1 target=$2 prefixes=$3
    shift 3
    local out p stored=0 see_other=0 created=0 other=0 errors=0 dur=0 d rate
    for out in "$@"; do
        see_other=$((see_other + $(hvx "$out" status_303)))
        created=$((created + $(hvx "$out" created)))
        errors=$((errors + $(hvx "$out" errors)))
        other=$((other + $(awk '$1 == "hvx" && $2 ~ /^status_/ && $2 != "status_200" && $2 != "status_303" { n += $3 }
                                 END { print n + 0 }' "$out")))
        d=$(hvx "$out" duration_us)
        [ "$d" -le "$dur" ] || dur=$d
    done
    for p in $prefixes; do
        stored=$((stored + $(entries_named "$target" "$p")))
    done
    rate=$(calc "%.0f" "$see_other / ($dur / 1e6)")
    local extra=$((stored - see_other)) check
    check=$(verdict "$extra >= 0 && $extra <= $connections && $created == $see_other && $other == 0")
    echo "   $label: $rate registrations/s ($see_other answered 303 in $(calc "%.1f" "$dur / 1e6") s, as many GETs);" \
         "CPU per registration (its GET and POST): $(cpu_text "$see_other")"
    echo "   $label: entries stored $stored, 303 answers $see_other (new entries $created), other answers $other," \
         "socket errors $errors; stored - 303 = $extra   [expected 0..$connections: POSTs in flight when wrk stopped] $check"
    reg_rate=$rate
    row "registrations, $label: stored vs 303" "$stored vs $see_other" "0..$connections more stored" "$check"
}

# Games with their answers: 600 answers 480 ms apart, every ninth wrong,
# each started in another second, so each is a different game; each signed
# by a player's key under a name of its own (the name's first registration,
# which binds it): wS1, wS2, ... on SQLite, wP1, wP2, ... on PostgreSQL,
# where the two instances take one half of them each.
games_file=$work/games.txt
pg_games_file=$work/games-pg.txt
for f in "$games_file:wS" "$pg_games_file:wP"; do
    "$made_game" "$(( $(date +%s) - 600 ))" 4 600 480 9 $((seconds * 5000)) "${f##*:}" >"${f%:*}"
done
echo "2. Registrations: GET record.cgi?RECORD.ANSWERS.KEY.SIGNATURE&4&NAME& then POST q=..., alternating, each" \
     "a different 600-answer game under a new name ($(awk '{ n += length($0) } END { printf "%.0f", n / NR }' "$games_file")" \
     "bytes of query), replayed, its signature verified and its name bound by the service; $connections connections in all"
note "ranking: registrations on SQLite, ${seconds} s"
curl -sf -o /dev/null "http://127.0.0.1:$svc_port/healthz"
cpu0=$(cpu_ns "$svc_pid")
run_wrk "$work/wrk-register-sqlite.txt" "$connections" "http://127.0.0.1:$svc_port/" \
    "$here/ranking_register.lua" wS "$games_file"
# The service answers this after any request it had already read.
curl -sf -o /dev/null "http://127.0.0.1:$svc_port/healthz"
svc_cpu=$(( $(cpu_ns "$svc_pid") - cpu0 ))
stop_pid "$svc_pid"
ms_each() { calc "%.2f ms" "$1 / 1e6 / ($2 > 0 ? $2 : 1)"; }
cpu_text() { echo "service $(ms_each "$svc_cpu" "$1")"; }
report_registrations "SQLite, 1 instance" "$sqlite_db" wS "$work/wrk-register-sqlite.txt"
echo "   SQLite: $reg_rate registrations/s   [target >= 2000] $(verdict "$reg_rate >= 2000")"
row "registrations/s, SQLite, 1 instance" "$reg_rate" ">= 2000" "$(verdict "$reg_rate >= 2000")"

note "ranking: registrations on PostgreSQL, two instances, ${seconds} s"
# Directly under /tmp: short enough for the socket path, and reachable by
# the server's own user when this runs as root.
pg_dir=$(mktemp -d /tmp/hvx-pg.XXXXXX)
pg_url=$("${on_core[@]}" "$root/tests/server/pg_server.sh" start "$pg_dir")
"$fill" --db "$pg_url" --per-mode 10000 >/dev/null
start_service pg-a "$pg_url"
pg_a_pid=$svc_pid pg_a_port=$svc_port
start_service pg-b "$pg_url"
pg_b_pid=$svc_pid pg_b_port=$svc_port
pg_all=($(pg_pids))
svc0=$(cpu_ns "$pg_a_pid" "$pg_b_pid")
pg0=$(cpu_ns "${pg_all[@]}")
run_wrk "$work/wrk-register-pg-a.txt" $((connections / 2)) "http://127.0.0.1:$pg_a_port/" \
    "$here/ranking_register.lua" wA "$pg_games_file" &
wrk_a=$!
pids+=("$wrk_a")
run_wrk "$work/wrk-register-pg-b.txt" $((connections / 2)) "http://127.0.0.1:$pg_b_port/" \
    "$here/ranking_register.lua" wB "$pg_games_file" "$(( $(wc -l <"$pg_games_file") / 2 ))"
wait "$wrk_a"
forget_pid "$wrk_a"
curl -sf -o /dev/null "http://127.0.0.1:$pg_a_port/healthz"
curl -sf -o /dev/null "http://127.0.0.1:$pg_b_port/healthz"
svc_cpu=$(( $(cpu_ns "$pg_a_pid" "$pg_b_pid") - svc0 ))
# The server's processes as they were before the run, the instances'
# sessions among them (an autovacuum worker started meanwhile is left out).
pg_cpu=$(( $(cpu_ns "${pg_all[@]}") - pg0 ))
cpu_text() { echo "the two instances $(ms_each "$svc_cpu" "$1"), PostgreSQL $(ms_each "$pg_cpu" "$1")"; }
stop_pid "$pg_a_pid"
stop_pid "$pg_b_pid"
report_registrations "PostgreSQL, 2 instances" "$pg_url" wP \
    "$work/wrk-register-pg-a.txt" "$work/wrk-register-pg-b.txt"
row "registrations/s, PostgreSQL, 2 instances" "$reg_rate" "(figure only)" "n/a"
"$root/tests/server/pg_server.sh" stop "$pg_dir"
rm -rf "$pg_dir"
pg_dir=""

# ---------------------------------------------------------------------------
# 3. Memory.
mib() { calc "%.1f" "$1 / 1024"; }
memory_of() { echo "VmHWM $(mib "$(status_kb "$1" VmHWM)") MiB, VmRSS $(mib "$(status_kb "$1" VmRSS)") MiB"; }
echo "3. Memory of an instance (VmHWM = peak resident, VmRSS = resident now)"
start_service idle "$work/empty.sqlite"
idle=$(memory_of "$svc_pid")
stop_pid "$svc_pid"
echo "   idle, empty database, no request yet: $idle"
row "memory, idle instance" "$idle" "(figure only)" "n/a"

note "ranking: filling SQLite with 50,000 entries per mode"
big_db=$work/big.sqlite
"$fill" --db "$big_db" --per-mode 50000 >/dev/null
start_service big "$big_db"
before=$(memory_of "$svc_pid")
# Pages made afresh, as after a registration (which empties the cache):
# the front page (both modes' best per player), the first and the last
# page of mode 4 on that board and on the board of every entry.
fresh_ms()
{
    curl -sf -o /dev/null -w '%{time_total}' "http://127.0.0.1:$svc_port$base/ranking.cgi$1" |
        awk '{ printf "%.1f", $1 * 1000 }'
}
fresh_front=$(fresh_ms "")
fresh_first=$(fresh_ms "?mode=4&page=1")
fresh_last=$(fresh_ms "?mode=4&page=1000")
fresh_all_last=$(fresh_ms "?mode=4&page=1000&view=every")
echo "   100,000 entries, pages made afresh: front page $fresh_front ms; mode 4, best per player: page 1" \
     "$fresh_first ms, page 1,000 $fresh_last ms; every entry: page 1,000 $fresh_all_last ms"
row "fresh ranking pages, 100,000 entries: front / p1 / p1000" "$fresh_front / $fresh_first / $fresh_last ms" \
    "(figure only)" "n/a"
# Every page of both modes (every fourth with --quick), each of which the
# service then keeps in its cache, on one keep-alive connection.
pages=$((50000 / 50))
: >"$work/pages.curl"
for mode in 4 3; do
    for ((p = 1; p <= pages; p += page_step)); do
        printf 'url = "http://127.0.0.1:%s%s/ranking.cgi?mode=%s&page=%s"\noutput = "/dev/null"\n' \
            "$svc_port" "$base" "$mode" "$p" >>"$work/pages.curl"
    done
done
printf 'url = "http://127.0.0.1:%s%s/ranking.cgi"\noutput = "/dev/null"\n' "$svc_port" "$base" >>"$work/pages.curl"
requested=$(grep -c '^url' "$work/pages.curl")
note "ranking: $requested ranking pages from an instance with 100,000 entries"
start_s=$(date +%s.%N)
curl -sf -K "$work/pages.curl"
took=$(calc "%.1f" "$(date +%s.%N) - $start_s")
after=$(memory_of "$svc_pid")
stop_pid "$svc_pid"
echo "   100,000 entries, started, no request yet: $before"
echo "   100,000 entries, after $requested ranking pages ($took s, each page now cached): $after"
row "memory, 100,000 entries, $requested pages" "$after" "(figure only)" "n/a"

print_summary
