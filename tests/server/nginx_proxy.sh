#!/usr/bin/env bash
# The ranking service as a site runs it: the installed files, and the real
# nginx with the shipped site file in front of two service instances that
# share one database.
#
#   nginx_proxy.sh SERVICE CMAKE BUILD_DIR SITE_TEMPLATE [CONFIG]
#
# SITE_TEMPLATE is server/deploy/nginx-site.conf; its @HVX_NGINX_LISTEN_LINES@,
# @HVX_NGINX_UPSTREAM_SERVERS@ and @HVX_NGINX_PAGES_DIR@ are filled in here
# with a free loopback port, the instances' ports and the folder of the
# installed pages for nginx's own answers.
#
# 1. `cmake --install BUILD --component huevex-ranking` into a temporary
#    prefix: the program, the units (checked with systemd-analyze verify
#    when it is there) and the nginx site file (checked with nginx -t).
# 2. Through nginx: a registration (confirmation page, POST, entry page);
#    the limits on registrations, nginx's per address and the service's own
#    per client, which must see the client's address through X-Real-IP (the
#    instances run with --rate-limit 1, tighter than nginx's burst, so both
#    show; nginx's own 429 is the service's Japanese page); GETs not limited;
#    a long game's registration taken; a body over 12 KB (413), a request
#    line over 4 KB elsewhere or over 8 KB on the registration (414);
#    nginx's own 429 for too many pages and its 502 with no instance
#    running, each the service's Japanese page for it. Other client
#    addresses come from 127.0.0.2 and up.
set -euo pipefail

NAME=nginx_proxy
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/deploy_lib.sh
. "$here/deploy_lib.sh"

if [ $# -lt 4 ] || [ $# -gt 6 ]; then
    echo "usage: $0 SERVICE CMAKE BUILD_DIR SITE_TEMPLATE [CONFIG [MADE_GAME]]" >&2
    exit 2
fi
BIN=$1
CMAKE=$2
BUILD=$3
SITE=$4
CONFIG=${5:-}
MADE_GAME=${6:-}
need nginx curl awk
[ -x "$BIN" ] || fail "no service program at $BIN"
[ -f "$SITE" ] || fail "no site file at $SITE"

setup_work
# nginx's workers run as nobody when this runs as root; they must reach
# their temporary folders in here.
chmod 755 "$WORK"

RECORD_PATH=/soft/hvx/rank300sec/record.cgi

# uptime_cs: the time since boot in hundredths of a second, a clock that
# only goes forward, for the spans the limits are counted over.
uptime_cs() { local up _; read -r up _ </proc/uptime; echo $((10#${up/./})); }

# --- 1. The installed files ----------------------------------------------------

PREFIX=$WORK/prefix
MANIFEST=$BUILD/install_manifest_huevex-ranking.txt
[ ! -f "$MANIFEST" ] || cp -p "$MANIFEST" "$WORK/manifest.saved"
install_args=(--install "$BUILD" --component huevex-ranking --prefix "$PREFIX")
[ -z "$CONFIG" ] || install_args+=(--config "$CONFIG")
install_status=0
"$CMAKE" "${install_args[@]}" >"$WORK/install.log" 2>&1 || install_status=$?
[ ! -f "$MANIFEST" ] || cp "$MANIFEST" "$WORK/manifest.txt"
# The build folder's manifest is left as it was.
if [ -f "$WORK/manifest.saved" ]; then cp -p "$WORK/manifest.saved" "$MANIFEST"; else rm -f "$MANIFEST"; fi
[ "$install_status" -eq 0 ] || { cat "$WORK/install.log" >&2; fail "cmake --install --component huevex-ranking failed"; }

installed=(
    bin/huevex-ranking
    lib/systemd/system/huevex-ranking.service
    lib/systemd/system/huevex-ranking@.service
    share/huevex-ranking/nginx/huevex-ranking.conf
    share/huevex-ranking/429.html
    share/huevex-ranking/429-pages.html
    share/huevex-ranking/50x.html
    share/huevex-ranking/huevex-ranking.env.example
)
for f in "${installed[@]}"; do
    [ -f "$PREFIX/$f" ] || fail "not installed: $f"
done
[ -x "$PREFIX/bin/huevex-ranking" ] || fail "bin/huevex-ranking is not executable"
diff <(sort "$WORK/manifest.txt") <(find "$PREFIX" ! -type d | sort) >"$WORK/manifest.diff" ||
    { cat "$WORK/manifest.diff" >&2; fail "the component's install manifest and the installed files differ"; }
# The units start the program where this install put it.
for unit in huevex-ranking.service huevex-ranking@.service; do
    grep -q "^ExecStart=$PREFIX/bin/huevex-ranking " "$PREFIX/lib/systemd/system/$unit" ||
        fail "$unit does not start $PREFIX/bin/huevex-ranking"
done
if command -v systemd-analyze >/dev/null 2>&1; then
    verify_units "$PREFIX/lib/systemd/system"
    note "installed units pass systemd-analyze verify"
else
    note "systemd-analyze is not installed; the units were not verified"
fi
mkdir -p "$WORK/nginx-t"
nginx_main_conf "$WORK/nginx-t" "$PREFIX/share/huevex-ranking/nginx/huevex-ranking.conf"
nginx -t -q -p "$WORK/nginx-t" -c "$WORK/nginx-t/nginx.conf" -e "$WORK/nginx-t/error.log" \
    >"$WORK/nginx-t.log" 2>&1 ||
    { cat "$WORK/nginx-t.log" >&2; fail "nginx -t rejects the installed site file"; }
note "installed files in place; nginx -t accepts the installed site file"

# --- 2. Two instances on one database behind nginx ---------------------------

DB=$WORK/ranking.sqlite
# Made-up scores, in any order, under new names: the rules of the top of
# the board (its margin, first games and jumps) are not what this test is about.
start_service a --db "$DB" --trusted-proxy 127.0.0.1 --rate-limit 1 --unverified show --record-margin 1000000 --near-top 1000000
PORT_A=$SERVICE_PORT
start_service b --db "$DB" --trusted-proxy 127.0.0.1 --rate-limit 1 --unverified show --record-margin 1000000 --near-top 1000000
PORT_B=$SERVICE_PORT
upstreams=$(printf '    server 127.0.0.1:%s;\n    server 127.0.0.1:%s;' "$PORT_A" "$PORT_B")

NGINX_DIR=$WORK/nginx
mkdir -p "$NGINX_DIR"
nginx_main_conf "$NGINX_DIR" "$NGINX_DIR/site.conf"
nginx_answers() { [ "$(status "http://127.0.0.1:$PORT/healthz")" = 200 ]; }
NGINX_PID=""
for _ in 1 2 3 4 5 6 7 8; do
    PORT=$((20000 + RANDOM % 40000))
    site=$(<"$SITE")
    site=${site//@HVX_NGINX_LISTEN_LINES@/"    listen 127.0.0.1:$PORT;"}
    site=${site//@HVX_NGINX_PAGES_DIR@/"$PREFIX/share/huevex-ranking"}
    site=${site//@HVX_NGINX_UPSTREAM_SERVERS@/"$upstreams"}
    printf '%s\n' "$site" >"$NGINX_DIR/site.conf"
    ! grep -q '@HVX_' "$NGINX_DIR/site.conf" || fail "placeholders left in the site file"
    : >"$NGINX_DIR/error.log"
    nginx -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" -e "$NGINX_DIR/error.log" \
        >"$WORK/nginx.out" 2>&1 &
    NGINX_PID=$!
    HVX_PIDS+=("$NGINX_PID")
    for ((i = 0; i < HVX_WAIT * 50; i++)); do
        nginx_answers && break
        kill -0 "$NGINX_PID" 2>/dev/null || break
        sleep 0.02
    done
    nginx_answers && break
    if ! kill -0 "$NGINX_PID" 2>/dev/null && grep -q 'Address already in use' "$NGINX_DIR/error.log"; then
        wait "$NGINX_PID" 2>/dev/null || true
        NGINX_PID=""
        continue # that port was taken; another one
    fi
    cat "$WORK/nginx.out" >&2
    fail "nginx did not answer on 127.0.0.1:$PORT within $HVX_WAIT s"
done
[ -n "$NGINX_PID" ] || fail "no free port for nginx after 8 tries"
BASE=http://127.0.0.1:$PORT
note "nginx on port $PORT in front of instances on ports $PORT_A and $PORT_B"

# A registration as a browser makes it, with the longest URL a player may
# give (48 characters of two Shift-JIS bytes each), through nginx.
long_url=$(printf '%%E3%%81%%82%.0s' {1..48})
q=$(query 1234 Proxy-1)$long_url
code=$(curl -sS -o "$WORK/confirm.html" -w '%{http_code}' "$BASE$RECORD_PATH?$q")
[ "$code" = 200 ] || fail "the confirmation page through nginx answered $code"
grep -q "action=\"$RECORD_PATH\"" "$WORK/confirm.html" || fail "the confirmation page has no registration form"
read -r code location <<<"$(post "$BASE" "$q")"
[ "$code" = 303 ] || fail "the registration through nginx answered $code, not 303"
id=$(entry_id "$location")
[ -n "$id" ] && [[ $location == *"&new=1" ]] || fail "the registration led to \"$location\""
curl -sS -o "$WORK/entry.html" "$BASE${location%%&*}"
grep -q '第1位' "$WORK/entry.html" || fail "the entry page through nginx does not show rank 1"
# Both instances have it: they share the database.
for p in "$PORT_A" "$PORT_B"; do
    [ "$(status "http://127.0.0.1:$p/soft/hvx/rank300sec/entry.cgi?id=$id")" = 200 ] ||
        fail "the instance on port $p does not show entry $id"
done
note "registered entry $id through nginx (confirmation 200, POST 303, entry page at rank 1)"

# One client posts eight registrations in a row, each with a different forged
# X-Real-IP and X-Forwarded-For (nginx must replace the one and append to the
# other). Each instance takes one registration a minute from a client, so of
# the four nginx lets through (one and a burst of three) one or two are
# stored and the others refused by the service (its 429 says Retry-After);
# nginx itself refuses the last four, with the service's page for a 429
# (without Retry-After).
codes=()
flood_start=$(uptime_cs)
for i in 1 2 3 4 5 6 7 8; do
    r=$(curl -sS -o "$WORK/flood$i.html" -w '%{http_code} %header{retry-after}' --max-time "$HVX_REQUEST_TIME" \
        --interface 127.0.0.2 -H "X-Real-IP: 198.51.100.$i" -H "X-Forwarded-For: 198.51.100.$i" \
        --data-urlencode "q=$(query $((1000 + i)) Flood-$i)" "$BASE$RECORD_PATH" || true)
    case $r in
        "303 ") codes+=(stored) ;;
        "429 60") codes+=(service-429) ;;
        "429 ") if grep -q '登録が多すぎます' "$WORK/flood$i.html"; then codes+=(nginx-429); else codes+=("429?"); fi ;;
        *) codes+=("$r") ;;
    esac
done
# nginx lets one more through for every 10 s the eight took (a slow machine
# or build may take that long), never fewer than the first four; each
# instance stores one more for every minute they took.
flood_s=$((($(uptime_cs) - flood_start + 1) / 100))
refills=$((flood_s / 10))
stores=$((2 * (1 + flood_s / 60)))
note "eight registrations from one client in $flood_s s: ${codes[*]}"
stored=0
passed=0
for i in 0 1 2 3 4 5 6 7; do
    case ${codes[i]} in
        stored) stored=$((stored + 1)); passed=$((passed + 1)) ;;
        service-429) passed=$((passed + 1)) ;;
        nginx-429) [ "$i" -ge 4 ] || fail "registration $((i + 1)) of one client answered nginx's 429 inside its burst of 3" ;;
        *) fail "registration $((i + 1)) of one client answered ${codes[i]}, not 303, the service's 429 or nginx's" ;;
    esac
done
[ "${codes[0]}" = stored ] || fail "a new client's first registration was not stored (${codes[0]})"
[ "$stored" -le "$stores" ] ||
    fail "$stored registrations of one client were stored in $flood_s s, not at most $stores: the service did not take the client from X-Real-IP"
[ "$passed" -le $((4 + refills)) ] ||
    fail "nginx let $passed of one client's eight registrations through in $flood_s s, not at most $((4 + refills)) (a burst of 3, one every 10 s)"

# Another client is not held back by the first one's registrations.
read -r code location <<<"$(post "$BASE" "$(query 2001 Other-1)" --interface 127.0.0.3)"
[ "$code" = 303 ] || fail "another client's registration answered $code: the limits do not tell clients apart"

# Pages are not limited for the client whose registrations are: 30 GETs of
# the confirmation page in a row, on one connection.
urls=()
for i in $(seq 1 30); do urls+=(-o /dev/null "$BASE$RECORD_PATH?$(query $((3000 + i)) "Look-$i")"); done
got=$(curl -sS --interface 127.0.0.2 -w '%{http_code}\n' "${urls[@]}" | sort | uniq -c | awk '{ printf "%s×%s ", $2, $1 }')
[ "$got" = "200×30 " ] || fail "30 GETs after the registrations were refused answered: $got"
note "GETs of the same client afterwards: $got"

# A long game's registration: 4,000 answers (one every 75 ms, faster than
# anyone plays) make an address of about 6.7 KB, which the registration path
# takes, address and posted form alike.
if [ -n "$MADE_GAME" ]; then
    field=$("$MADE_GAME" "$(date +%s)" 4 4000 75 9)
    long_q="$field&4&Long-1&"
    code=$(status "$BASE$RECORD_PATH?$long_q")
    [ "$code" = 200 ] || fail "the confirmation page of a ${#long_q}-byte registration answered $code"
    read -r code location <<<"$(post "$BASE" "$long_q" --interface 127.0.0.5)"
    [ "$code" = 303 ] || fail "the ${#long_q}-byte registration through nginx answered $code, not 303"
    note "a 4000-answer game's registration (${#long_q}-byte query): confirmation 200, POST 303"
fi

# Sizes: a body over the registration's 12 KB is refused before it reaches
# an instance, and so is a request line over 4 KB on other paths and over
# the 8 KB header buffer on any.
head -c 13000 /dev/zero | tr '\0' 'a' >"$WORK/big-body"
code=$(curl -sS -o /dev/null -w '%{http_code}' --interface 127.0.0.4 --data-binary "@$WORK/big-body" "$BASE$RECORD_PATH")
[ "$code" = 413 ] || fail "a 13000-byte body answered $code, not 413"
long=$(head -c 5000 /dev/zero | tr '\0' 'a')
code=$(status "$BASE/soft/hvx/rank300sec/ranking.cgi?$long")
[ "$code" = 414 ] || fail "a 5000-byte query of the ranking answered $code, not 414"
longer=$(head -c 9000 /dev/zero | tr '\0' 'a')
code=$(status "$BASE$RECORD_PATH?$longer")
[ "$code" = 414 ] || fail "a 9000-byte registration query answered $code, not 414"
note "13000-byte body 413, 5000-byte ranking query 414, 9000-byte registration query 414"

# nginx's own answers are the service's Japanese pages: a client past the
# page limit (50 a second, a burst of 100) is told it asks too often, not
# that it registers too often; with no instance answering, 502 says the
# ranking is unavailable.
# Requests for a page go 25 at a time from one new client address. Of N
# sent over T seconds, nginx lets at most 1 + 100 + 50 T through (one more
# for its whole milliseconds): at least the rest must be refused with 429.
# When the requests took so long that the bound refuses none, they go again,
# twice as many, from another address. Each answer goes to its own file.
burst_n=200
burst_try=0
burst_deadline=$((SECONDS + HVX_WAIT))
while :; do
    burst_try=$((burst_try + 1))
    burst_dir=$WORK/burst-$burst_try
    mkdir -p "$burst_dir"
    urls=()
    for ((i = 1; i <= burst_n; i++)); do urls+=(-o "$burst_dir/$i.html" "$BASE/soft/hvx/rank300sec/ranking.json?mode=4"); done
    burst_start=$(uptime_cs)
    curl -sS --parallel --parallel-immediate --parallel-max 25 --interface "127.0.1.$burst_try" \
        -w '%{http_code} %{filename_effective}\n' "${urls[@]}" >"$burst_dir/codes"
    # The span in whole hundredths, one more for the clock's resolution.
    burst_cs=$(($(uptime_cs) - burst_start + 1))
    refused_min=$((burst_n - (102 + (50 * burst_cs + 99) / 100)))
    got=$(cut -d' ' -f1 "$burst_dir/codes" | sort | uniq -c | awk '{ printf "%s×%s ", $2, $1 }')
    note "$burst_n page requests at once from one client in $burst_cs/100 s: $got"
    [ "$refused_min" -le 0 ] || break
    [ "$SECONDS" -lt "$burst_deadline" ] ||
        fail "page requests from one client never came faster than nginx's limit lets them through (the last: $burst_n in $burst_cs/100 s)"
    burst_n=$((burst_n * 2))
done
other=$(awk '$1 != 200 && $1 != 429' "$burst_dir/codes" | head -n 3)
[ -z "$other" ] || fail "page requests from one client answered other than 200 or 429: $other"
refused=$(awk '$1 == 429' "$burst_dir/codes" | wc -l)
[ "$refused" -ge "$refused_min" ] ||
    fail "$burst_n page requests from one client in $burst_cs/100 s: $refused refused with 429, nginx's page limit refuses at least $refused_min"
while read -r code file; do
    [ "$code" = 429 ] || continue
    grep -q 'アクセスが多すぎます' "$file" ||
        fail "nginx's 429 for too many pages is not the service's page for it: $(head -c 300 "$file")"
    if grep -q '登録が多すぎます' "$file"; then
        fail "nginx's 429 for too many pages speaks of registrations"
    fi
done <"$burst_dir/codes"
note "$refused of them refused (at least $refused_min by the limit), with the page for too many requests"
for pid in "${HVX_PIDS[@]}"; do
    [ "$pid" = "$NGINX_PID" ] || stop_pid "$pid"
done
for path in /soft/hvx/rank300sec/ranking.cgi "$RECORD_PATH?$(query 4001 Gone-1)"; do
    code=$(curl -sS -o "$WORK/gone.html" -w '%{http_code}' --interface 127.0.0.7 "$BASE$path")
    [ "$code" = 502 ] || fail "$path with no instance running answered $code, not 502"
    grep -q 'ただいま利用できません' "$WORK/gone.html" ||
        fail "nginx's 502 is not the service's Japanese page: $(head -c 300 "$WORK/gone.html")"
done
note "no instance running: 502 with the service's Japanese page, for pages and registrations"

stop_pid "$NGINX_PID"
note "passed"
