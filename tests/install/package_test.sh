#!/usr/bin/env bash
# Builds the Debian packages huevex and huevex-ranking from the built tree
# (scripts/package.sh), lints them, and, as root, installs them, uses them as
# a player and an operator would, and purges them again:
#
#   package_test.sh SOURCE_DIR BUILD_DIR
#
# 1. Both packages are built and pass lintian without errors or warnings;
#    their control data names the run-time dependencies, the service's
#    conffiles and maintainer scripts.
# 2. As root only (otherwise it says so and stops there): it refuses to go
#    on when huevex or huevex-ranking is installed already, or the service's
#    files are there from another installation. apt-get installs both
#    packages (without their Recommends); the units pass systemd-analyze
#    verify; both programs answer --version.
# 3. The game is started from its desktop entry's Exec line, as the user
#    nobody, in a private Xvfb: it takes the focus, a game starts, five
#    questions are answered, Esc aborts it, Ctrl+N hands the ranking's
#    address to the opener (a stand-in that writes it down) and Ctrl+Q
#    closes the window.
# 4. The service is started with the single unit's command line, as systemd
#    would (its state folder /var/lib/huevex-ranking, the unit's environment,
#    a user of its own, a socket for its readiness): it reports READY=1, the
#    README's health check answers "ok", the very address the game handed on
#    shows the ranking page, and a registration there is stored, with no
#    setting made on either side. "huevex-ranking list" run as root finds it
#    through /etc/huevex-ranking.env (no --db, nothing sourced). A backup
#    taken with sqlite3's .backup while the service runs is restored as the
#    README says after the database is lost, and the entry is back.
# 5. Two instances as the template unit runs them (ports 8080 and 8081)
#    behind nginx with the installed site file on port 80, unchanged; while
#    requests for pages and registrations go through nginx without a pause,
#    the package is installed again and the instances are restarted as its
#    postinst has systemd do it (one after the other, each once it is ready
#    again, the postinst's pause between them): not one request fails.
# 6. Installing the service's package again keeps edits to its conffiles;
#    "apt-get remove" keeps the database and the conffiles; a purge removes
#    them, the nginx link to the site, and every file of both packages.
#
# As root the whole test runs in a private network namespace (where only its
# loopback exists), so the units' own ports, 8080 and nginx's 80, are free
# whatever runs on the machine; when none can be made, the service runs on a
# free port and the checks that need the units' ports are skipped with a note.
# Where systemd runs (/run/systemd/system), the installed unit itself is
# checked instead of a hand-started copy, and step 5 is left out. Every wait
# is bounded by HVX_WAIT seconds (default 90), a bound on a hang and not a
# measure of the machine.
set -euo pipefail

NAME=package_test
note() { printf '%s: %s\n' "$NAME" "$*"; }

[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2; exit 2; }
SOURCE=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
export HVX_WAIT=${HVX_WAIT:-90}

# As root: again in a network namespace of its own, with its loopback up.
if [ "$(id -u)" -eq 0 ] && [ -z "${HVX_PKG_NETNS:-}" ] && [ ! -d /run/systemd/system ] &&
    unshare --net true 2>/dev/null; then
    export HVX_PKG_NETNS=1
    exec unshare --net bash "$0" "$@"
fi
if [ -n "${HVX_PKG_NETNS:-}" ]; then
    "$(command -v ip || echo /usr/sbin/ip)" link set lo up ||
        { echo "$NAME: FAIL: cannot bring up the private namespace's loopback" >&2; exit 1; }
fi

# --- 1. Build and lint -------------------------------------------------------------

PKG_WORK=$(mktemp -d "${TMPDIR:-/tmp}/hvx-package-test.XXXXXX")
INSTALLED_BY_US=""
SERVICE_PID=""
INSTANCE_PIDS=()
NGINX_LINK=""

pkg_fail()
{
    printf '%s: FAIL: %s\n' "$NAME" "$*" >&2
    exit 1
}

pkg_cleanup()
{
    local rc=$?
    set +e
    : >"$PKG_WORK/load.stop" 2>/dev/null
    for pid in "$SERVICE_PID" "${INSTANCE_PIDS[@]}"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    if [ -n "$INSTALLED_BY_US" ]; then
        dpkg --purge huevex huevex-ranking >>"$PKG_WORK/apt.log" 2>&1
        [ -z "$NGINX_LINK" ] || rm -f "$NGINX_LINK"
    fi
    rm -rf "$PKG_WORK"
    if declare -F hvx_cleanup >/dev/null; then
        (exit "$rc")
        hvx_cleanup
    fi
    exit "$rc"
}
trap pkg_cleanup EXIT
trap 'exit 130' INT TERM

for tool in dpkg-deb dpkg-shlibdeps lintian man curl sqlite3 setpriv; do
    type -P "$tool" >/dev/null 2>&1 || pkg_fail "$tool is missing (scripts/deps.sh installs it)"
done
OUT=$PKG_WORK/debs
debs=$(bash "$SOURCE/scripts/package.sh" "$BUILD" "$OUT") || pkg_fail "scripts/package.sh failed"
GAME_DEB=$(grep '/huevex_[^/]*\.deb$' <<<"$debs")
RANKING_DEB=$(grep '/huevex-ranking_[^/]*\.deb$' <<<"$debs")
[ -f "$GAME_DEB" ] && [ -f "$RANKING_DEB" ] || pkg_fail "package.sh did not make both packages: $debs"
note "built $(basename "$GAME_DEB") and $(basename "$RANKING_DEB")"

# Lintian's own checks, as Debian runs them; overrides carry their reason.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$GAME_DEB" "$RANKING_DEB" >"$PKG_WORK/lintian.log" 2>&1; then
    cat "$PKG_WORK/lintian.log" >&2
    pkg_fail "lintian finds errors or warnings"
fi
grep -E '^[EW]: ' "$PKG_WORK/lintian.log" && pkg_fail "lintian reports errors or warnings"
note "lintian: no errors, no warnings"

field() { dpkg-deb -f "$1" "$2"; }
game_depends=$(field "$GAME_DEB" Depends)
for dep in libqt6widgets6 libqt6charts6 libqt6sql6-sqlite fonts-ipafont-gothic qt6-translations-l10n; do
    grep -q "$dep" <<<"$game_depends" || pkg_fail "huevex does not depend on $dep: $game_depends"
done
for dep in kchmviewer xdg-utils qt6-wayland; do
    grep -q "$dep" <<<"$(field "$GAME_DEB" Recommends)" || pkg_fail "huevex does not recommend $dep"
done
grep -q libqt6httpserver6 <<<"$(field "$RANKING_DEB" Depends)" || pkg_fail "huevex-ranking does not depend on Qt HTTP Server"
grep -q libqt6widgets6 <<<"$(field "$RANKING_DEB" Depends)" && pkg_fail "huevex-ranking depends on Qt Widgets"
for dep in nginx libqt6sql6-psql; do
    grep -q "$dep" <<<"$(field "$RANKING_DEB" Suggests)" || pkg_fail "huevex-ranking does not suggest $dep"
done
mkdir -p "$PKG_WORK/control"
dpkg-deb -e "$RANKING_DEB" "$PKG_WORK/control"
[ "$(sort "$PKG_WORK/control/conffiles")" = "$(printf '%s\n' /etc/huevex-ranking.env /etc/nginx/sites-available/huevex-ranking)" ] ||
    pkg_fail "huevex-ranking's conffiles are: $(cat "$PKG_WORK/control/conffiles")"
ranking_files=$(dpkg-deb -c "$RANKING_DEB")
grep -q '^-rw------- root/root .* \./etc/huevex-ranking\.env$' <<<"$ranking_files" ||
    pkg_fail "/etc/huevex-ranking.env is not readable by root only"
note "dependencies, conffiles and permissions as intended"

if [ "$(id -u)" -ne 0 ]; then
    note "not root: installing, running and purging the packages SKIPPED (built and linted only)"
    exit 0
fi

# --- 2. Install ----------------------------------------------------------------------

for pkg in huevex huevex-ranking; do
    if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'installed\|config-files'; then
        note "$pkg is already on this machine: installing the test packages SKIPPED, nothing touched"
        exit 0
    fi
done
for path in /var/lib/huevex-ranking /var/lib/private/huevex-ranking /etc/huevex-ranking.env \
            /etc/nginx/sites-available/huevex-ranking /etc/nginx/sites-enabled/huevex-ranking \
            /usr/lib/huevex /usr/games/huevex /usr/bin/huevex-ranking; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        note "$path exists from another installation: installing the test packages SKIPPED, nothing touched"
        exit 0
    fi
done

INSTALLED_BY_US=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 \
    "$GAME_DEB" "$RANKING_DEB" >"$PKG_WORK/apt.log" 2>&1 ||
    { cat "$PKG_WORK/apt.log" >&2; pkg_fail "apt-get install of both packages failed"; }
dpkg-query -L huevex huevex-ranking | sort -u >"$PKG_WORK/files.txt"
note "apt-get installed both packages ($(wc -l <"$PKG_WORK/files.txt") paths)"

# The service tests' helpers, run in a subshell: their clean-up and ours
# share names.
deploy_lib() { (. "$SOURCE/tests/server/deploy_lib.sh"; WORK=$PKG_WORK; "$@"); }
deploy_lib verify_units /lib/systemd/system || pkg_fail "the installed units do not pass systemd-analyze verify"
note "the installed units pass systemd-analyze verify"

[ "$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/games/huevex --version)" = "huevex $(field "$GAME_DEB" Version)" ] ||
    pkg_fail "the installed game's --version says \"$(/usr/games/huevex --version 2>&1)\""
env -u DISPLAY -u WAYLAND_DISPLAY /usr/games/huevex --help | grep -q -- '--version' || pkg_fail "the installed game's --help lists no --version"
[ "$(huevex-ranking --version)" = "huevex-ranking $(field "$RANKING_DEB" Version)" ] ||
    pkg_fail "the installed service's --version says \"$(huevex-ranking --version 2>&1)\""
for page in huevex.6 huevex-ranking.8; do
    [ -n "$(MANWIDTH=80 man -l "/usr/share/man/man${page##*.}/$page.gz" 2>/dev/null)" ] || pkg_fail "man page $page is empty"
done
note "both programs answer --version and --help; both man pages render"

# --- 3. The game, from its desktop entry ------------------------------------------------

# shellcheck source=../x11/lib.sh
. "$SOURCE/tests/x11/lib.sh"
HVX_TEST_NAME=$NAME
hvx_init /usr/games/huevex /usr/lib/huevex/HVX.chm
trap pkg_cleanup EXIT
# A sanitizer build's programs read their options from the environment,
# which the runs below clear (env -i): they are handed on, with a copy of
# the leak suppressions that the unprivileged user can read
# (the work folder is open to it).
SANITIZER_ENV=()
for var in ASAN_OPTIONS UBSAN_OPTIONS; do
    if [ -n "${!var:-}" ]; then
        SANITIZER_ENV+=("$var=${!var}")
    fi
done
if [ -n "${LSAN_OPTIONS:-}" ]; then
    lsan=$LSAN_OPTIONS
    if [[ $lsan =~ suppressions=([^:]+) ]] && [ -r "${BASH_REMATCH[1]}" ]; then
        install -m 644 "${BASH_REMATCH[1]}" "$HVX_WORK/lsan.supp"
        lsan=${lsan/"${BASH_REMATCH[1]}"/"$HVX_WORK/lsan.supp"}
    fi
    SANITIZER_ENV+=("LSAN_OPTIONS=$lsan")
fi
DESKTOP=/usr/share/applications/io.github.huevex.desktop
exec_line=$(sed -n 's/^Exec=//p' "$DESKTOP" | head -n1)
[ -n "$exec_line" ] || pkg_fail "no Exec line in $DESKTOP"
read -r -a exec_words <<<"${exec_line//%[fFuUick]/}"
GAME_HOME=$HVX_WORK/home
hvx_private_home "$GAME_HOME"
: >"$HVX_TRACE"
# The opener: a stand-in that writes down the addresses the game hands on.
hvx_make_stand_ins
: >"$HVX_OPEN_LOG"
chmod 755 "$HVX_WORK"
chown -R 65534:65534 "$GAME_HOME" "$HVX_TRACE" "$HVX_OPEN_LOG"
# As a player: not root, whose score file would land in the program folder.
# No settings file of this machine reaches it (XDG_CONFIG_DIRS of its own:
# hvx_private_home): the game's own addresses are the ones under test.
env -i "${SANITIZER_ENV[@]}" DISPLAY="$HVX_DISPLAY" QT_QPA_PLATFORM=xcb PATH="$HVX_WORK/bin:/usr/games:/usr/bin:/bin" \
    "${HVX_HOME_ENV[@]}" HVX_TRACE_FILE="$HVX_TRACE" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "${exec_words[@]}" >"$HVX_WORK/game.log" 2>&1 &
HVX_GAME_PID=$!
hvx_until "$HVX_WAIT" hvx_game_gone_or_window || hvx_fail "the installed game's window did not appear"
hvx_game_gone && hvx_fail "the installed game ended before showing its window"
hvx_until "$HVX_WAIT" test -s "$HVX_TRACE" || hvx_fail "the installed game wrote no trace"
hvx_focus_game
hvx_start_round
hvx_answer_right 5
HVX_SHOT_DIR=${HVX_SHOT_DIR:-} hvx_screenshot package-game
hvx_key Escape
hvx_wait_trace abort 1
hvx_key ctrl+n
hvx_wait_lines "$HVX_OPEN_LOG" 1
GAME_RANKING_URL=$(head -n 1 "$HVX_OPEN_LOG")
hvx_quit_game
[ -f "$GAME_HOME/data/huevex/HVX.dat" ] || hvx_fail "the installed game kept no score file in the player's data folder"
note "the game from \"$exec_line\": a game started, 5 answers, aborted, Ctrl+N opened $GAME_RANKING_URL, closed; scores in the player's data folder"

# --- 4. The service, as its unit starts it ----------------------------------------------------

UNIT=/lib/systemd/system/huevex-ranking.service
TEMPLATE=/lib/systemd/system/huevex-ranking@.service
exec_start=$(sed -n 's/^ExecStart=//p' "$UNIT")
unit_listen=$(sed -n 's/^Environment=HVX_RANKING_LISTEN=//p' "$UNIT")
[ "$unit_listen" = localhost:8080 ] ||
    pkg_fail "the unit listens on \"$unit_listen\", not localhost:8080 (the loopback addresses, where the game's addresses lead)"
grep -q '^StateDirectory=huevex-ranking$' "$UNIT" || pkg_fail "the unit's state folder is not /var/lib/huevex-ranking"
grep -q '^Type=notify$' "$UNIT" || pkg_fail "the unit is not Type=notify: a restart would not wait until it listens"
# The game's built-in addresses lead to the unit, with nothing set on either side.
GAME_SITE=${GAME_RANKING_URL%/soft/hvx/rank300sec/ranking.cgi}
[ "$GAME_SITE" = "http://$unit_listen" ] ||
    pkg_fail "the installed game opens the ranking at $GAME_RANKING_URL, not at the unit's address $unit_listen"

# notify_listener SOCKET OUT: a socket like systemd's NOTIFY_SOCKET; every
# message the service sends there is appended to OUT. Its process id in
# NOTIFY_PID.
notify_listener()
{
    rm -f "$1"
    : >"$2"
    chmod 755 "$PKG_WORK" # the service's user reaches the socket in it
    python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o777)
with open(sys.argv[2], "a") as out:
    while True:
        out.write(s.recv(4096).decode() + "\n")
        out.flush()
' "$1" "$2" &
    NOTIFY_PID=$!
    hvx_until "$HVX_WAIT" test -S "$1" || pkg_fail "the readiness socket $1 did not appear"
}

# start_instance LABEL COMMAND...: COMMAND as systemd runs the units
# (their user, the state folder, a umask of 077, the units' environment),
# with a readiness socket that lasts from LABEL's first start on; waits for
# this start's READY=1. The process in INSTANCE_PID; it is stopped when the
# test ends.
start_instance()
{
    local label=$1 ready before
    shift
    ready=$PKG_WORK/$label.ready
    if [ ! -S "$PKG_WORK/$label.notify" ]; then
        notify_listener "$PKG_WORK/$label.notify" "$ready"
        INSTANCE_PIDS+=("$NOTIFY_PID")
    fi
    before=$(grep -c '^READY=1$' "$ready" || true)
    (umask 077; exec env -i "${SANITIZER_ENV[@]}" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_ENABLE_REGEXP_JIT=0 \
        STATE_DIRECTORY=/var/lib/huevex-ranking NOTIFY_SOCKET="$PKG_WORK/$label.notify" \
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@") >>"$PKG_WORK/$label.log" 2>&1 &
    INSTANCE_PID=$!
    INSTANCE_PIDS+=("$INSTANCE_PID")
    ready_or_gone() { [ "$(grep -c '^READY=1$' "$ready")" -gt "$before" ] || ! kill -0 "$INSTANCE_PID" 2>/dev/null; }
    hvx_until "$HVX_WAIT" ready_or_gone || pkg_fail "$label did not report READY=1 within $HVX_WAIT s"
    kill -0 "$INSTANCE_PID" 2>/dev/null || { cat "$PKG_WORK/$label.log" >&2; pkg_fail "$label ended at its start"; }
}

# unit_words COMMAND_LINE LISTEN: the words of a unit's ExecStart with its
# variables as systemd fills them in.
unit_words()
{
    local cmd=${1//'${HVX_RANKING_LISTEN}'/$2}
    cmd=${cmd//'$HVX_RANKING_ARGS'/}
    read -r -a WORDS <<<"$cmd"
}

if [ -d /run/systemd/system ]; then
    systemctl is-enabled --quiet huevex-ranking.service || pkg_fail "huevex-ranking.service was not enabled on install"
    hvx_until "$HVX_WAIT" systemctl is-active --quiet huevex-ranking.service ||
        pkg_fail "huevex-ranking.service was not started on install"
    BASE=$GAME_SITE
else
    # No systemd here: the unit's command line with its environment, run
    # as systemd would run it. In the private namespace it listens where the
    # unit says; elsewhere on a free port.
    install -d -m 0700 -o 65534 -g 65534 /var/lib/huevex-ranking
    if [ -n "${HVX_PKG_NETNS:-}" ]; then
        unit_words "$exec_start" "$unit_listen"
        start_instance single "${WORDS[@]}"
        SERVICE_PID=$INSTANCE_PID
        BASE=$GAME_SITE
        # The README's health check, as written.
        [ "$(curl -s http://127.0.0.1:8080/healthz)" = ok ] || pkg_fail "curl -s http://127.0.0.1:8080/healthz did not say ok"
    else
        for _ in 1 2 3 4 5 6 7 8; do
            port=$((20000 + RANDOM % 40000))
            unit_words "$exec_start" "127.0.0.1:$port"
            (umask 077; exec env -i "${SANITIZER_ENV[@]}" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_ENABLE_REGEXP_JIT=0 \
                STATE_DIRECTORY=/var/lib/huevex-ranking \
                setpriv --reuid=65534 --regid=65534 --clear-groups "${WORDS[@]}") >"$PKG_WORK/service.log" 2>&1 &
            SERVICE_PID=$!
            listening_or_gone() { grep -q '^listening on' "$PKG_WORK/service.log" || ! kill -0 "$SERVICE_PID" 2>/dev/null; }
            hvx_until "$HVX_WAIT" listening_or_gone || pkg_fail "the service neither listened nor ended within $HVX_WAIT s"
            grep -q '^listening on' "$PKG_WORK/service.log" && break
            kill "$SERVICE_PID" 2>/dev/null || true
            wait "$SERVICE_PID" 2>/dev/null || true
            SERVICE_PID=""
            grep -q 'cannot listen' "$PKG_WORK/service.log" || { cat "$PKG_WORK/service.log" >&2; pkg_fail "the service did not start"; }
        done
        [ -n "$SERVICE_PID" ] || pkg_fail "no free port for the service"
        BASE=http://127.0.0.1:$port
        note "no private network namespace: the service runs on port $port; the game's address and the upgrade through nginx are not checked"
    fi
fi

RANKING=$BASE/soft/hvx/rank300sec/ranking.cgi
code=$(curl -sS -o "$PKG_WORK/ranking.html" -w '%{http_code}' "$RANKING")
[ "$code" = 200 ] && grep -q 'lang="ja"' "$PKG_WORK/ranking.html" || pkg_fail "the ranking page at $RANKING answered $code"

# A registration as the browser posts it, with a game's record.
q=$(deploy_lib query 4242 Packaged)
read -r code location <<<"$(curl -sS -o /dev/null --max-time 120 -w '%{http_code} %header{location}' \
    --data-urlencode "q=$q" "$BASE/soft/hvx/rank300sec/record.cgi" || true)"
[ "$code" = 303 ] || pkg_fail "the registration answered $code"
id=${location##*id=}
id=${id%%&*}
# Without a database of the caller's: the command must find the units' own
# through the env file.
list_entry() { env -u HVX_RANKING_DB -u STATE_DIRECTORY huevex-ranking list | awk -F '\t' -v id="$id" '$1 == id && $8 == "Packaged" { found = 1 } END { exit !found }'; }
list_entry || pkg_fail "\"huevex-ranking list\" as root did not find entry $id through /etc/huevex-ranking.env"
note "ranking page 200 at $RANKING; entry $id registered, and listed by \"huevex-ranking list\" (database from the env file)"

if [ -n "$SERVICE_PID" ]; then
    # The README's backup while the service runs, and its restore.
    state=/var/lib/huevex-ranking
    sqlite3 $state/ranking.sqlite ".backup $PKG_WORK/ranking-backup.sqlite" ||
        pkg_fail "sqlite3 .backup of the running service's database failed"
    kill "$SERVICE_PID"
    wait "$SERVICE_PID" 2>/dev/null || true
    SERVICE_PID=""
    rm -f $state/ranking.sqlite $state/ranking.sqlite-wal $state/ranking.sqlite-shm
    cp "$PKG_WORK/ranking-backup.sqlite" $state/ranking.sqlite && chown --reference=$state $state/ranking.sqlite ||
        pkg_fail "the README's restore commands failed"
    list_entry || pkg_fail "entry $id is not back after restoring the backup"
    note "a backup taken with sqlite3 .backup while the service ran restores entry $id"
else
    note "backup and restore are checked only on a hand-started service"
fi

# --- 5. An upgrade under load, through nginx -------------------------------------------------

if [ -z "${HVX_PKG_NETNS:-}" ]; then
    note "the upgrade through nginx is checked only in a private network namespace without systemd: SKIPPED"
else
    command -v nginx >/dev/null 2>&1 || pkg_fail "nginx is missing (scripts/deps.sh installs it)"
    template_start=$(sed -n 's/^ExecStart=//p' "$TEMPLATE")
    grep -q '^Type=notify$' "$TEMPLATE" || pkg_fail "the template unit is not Type=notify"
    ports=(8080 8081)
    for p in "${ports[@]}"; do
        unit_words "${template_start//%i/$p}" ""
        start_instance "instance-$p" "${WORDS[@]}"
        declare "PID_$p=$INSTANCE_PID"
    done

    # nginx as Debian runs it, with the installed site file as it is. One
    # worker: each worker keeps its own account of which instance refused
    # it, and with one, every request meets what the others did.
    NGINX_DIR=$PKG_WORK/nginx
    deploy_lib nginx_main_conf "$NGINX_DIR" /etc/nginx/sites-available/huevex-ranking
    chmod 755 "$PKG_WORK"
    nginx -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" -e "$NGINX_DIR/error.log" >"$NGINX_DIR/out.log" 2>&1 &
    NGINX_PID=$!
    INSTANCE_PIDS+=("$NGINX_PID")
    nginx_up() { [ "$(curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1/healthz)" = 200 ] || ! kill -0 "$NGINX_PID" 2>/dev/null; }
    hvx_until "$HVX_WAIT" nginx_up || pkg_fail "nginx with the installed site did not answer on port 80"
    kill -0 "$NGINX_PID" 2>/dev/null || { cat "$NGINX_DIR/out.log" "$NGINX_DIR/error.log" >&2; pkg_fail "nginx did not start with the installed site"; }

    # Requests through nginx until told to stop, from three clients at once:
    # pages, and a registration every tenth request. Each request comes
    # from a loopback address of its own, so that neither nginx's limits nor
    # the instances' (per client address) refuse any. One line a request:
    # its status and what it was.
    load_client()
    {
        local c=$1 n=0 r from
        while [ ! -e "$PKG_WORK/load.stop" ]; do
            n=$((n + 1))
            from=127.$((c + 1)).$((n / 250 % 250)).$((n % 250 + 1))
            if [ $((n % 10)) = 0 ]; then
                r=$(curl -sS -o /dev/null --max-time 120 -w '%{http_code}' --interface "$from" \
                    --data-urlencode "q=$(deploy_lib query $((c * 1000 + n)) "Load-$c-$n")" \
                    http://127.0.0.1/soft/hvx/rank300sec/record.cgi 2>/dev/null) || true
                echo "${r:-000} POST record.cgi $c-$n"
            else
                r=$(curl -sS -o /dev/null --max-time 120 -w '%{http_code}' --interface "$from" \
                    "http://127.0.0.1/soft/hvx/rank300sec/ranking.cgi?page=$((n % 3 + 1))" 2>/dev/null) || true
                echo "${r:-000} GET ranking.cgi $c-$n"
            fi
        done
    }
    : >"$PKG_WORK/load.log"
    load_pids=()
    for c in 1 2 3; do
        load_client "$c" >>"$PKG_WORK/load.log" &
        load_pids+=("$!")
        INSTANCE_PIDS+=("$!")
    done
    load_going() { [ "$(wc -l <"$PKG_WORK/load.log")" -ge 20 ]; }
    hvx_until "$HVX_WAIT" load_going || pkg_fail "fewer than 20 requests went through nginx within $HVX_WAIT s"

    dpkg -i "$RANKING_DEB" >>"$PKG_WORK/apt.log" 2>&1 || { cat "$PKG_WORK/apt.log" >&2; pkg_fail "installing the package again under load failed"; }
    # What the postinst has systemd do (there is none here): restart the
    # instances one after the other, each until it reports READY=1 again,
    # with the postinst's own pause between two.
    gap=$(sed -n 's/.*|| sleep \([0-9][0-9]*\)$/\1/p' /var/lib/dpkg/info/huevex-ranking.postinst)
    [ -n "$gap" ] || pkg_fail "no pause between two restarts in the postinst"
    ms_between() { echo $(((${2/./} - ${1/./}) / 1000)); }
    restarts=""
    first=1
    for p in "${ports[@]}"; do
        [ -n "$first" ] || sleep "$gap"
        first=""
        pid_var=PID_$p
        t0=$EPOCHREALTIME
        kill -TERM "${!pid_var}"
        wait "${!pid_var}" 2>/dev/null || true
        t1=$EPOCHREALTIME
        unit_words "${template_start//%i/$p}" ""
        start_instance "instance-$p" "${WORDS[@]}"
        declare "PID_$p=$INSTANCE_PID"
        restarts+="port $p: stopped in $(ms_between "$t0" "$t1") ms, ready $(ms_between "$t1" "$EPOCHREALTIME") ms later; "
    done
    # The load goes on until 30 more requests have gone through nginx to the
    # restarted instances.
    after_restarts=$(wc -l <"$PKG_WORK/load.log")
    load_after_restarts() { [ "$(wc -l <"$PKG_WORK/load.log")" -ge $((after_restarts + 30)) ]; }
    hvx_until "$HVX_WAIT" load_after_restarts ||
        pkg_fail "fewer than 30 requests went through nginx within $HVX_WAIT s after the instances were restarted"
    : >"$PKG_WORK/load.stop"
    wait "${load_pids[@]}" 2>/dev/null || true
    total=$(wc -l <"$PKG_WORK/load.log")
    failed=$(awk '$1 != 200 && $1 != 303' "$PKG_WORK/load.log")
    if [ -n "$failed" ]; then
        printf '%s\n' "$failed" | head -n 20 >&2
        tail -n 20 "$NGINX_DIR/error.log" >&2
        pkg_fail "$(wc -l <<<"$failed") of $total requests through nginx failed while the package was installed again and its instances restarted"
    fi
    posts=$(grep -c ' POST ' "$PKG_WORK/load.log" || true)
    refused=$(grep -c 'Connection refused' "$NGINX_DIR/error.log" || true)
    note "installed again with two instances behind nginx restarted in turn ($gap s apart): $total requests ($posts registrations), none failed; nginx met a restarting instance $refused times"
    note "restarts: ${restarts%; }"
    for pid in "${INSTANCE_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    INSTANCE_PIDS=()
fi
if [ -n "$SERVICE_PID" ]; then
    kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; SERVICE_PID=""
fi

# --- 6. Upgrade, remove, then purge ------------------------------------------------------

# An upgrade (here to the same version) keeps an operator's edits to the
# conffiles.
echo '# edited by the operator' >>/etc/huevex-ranking.env
echo '# edited by the operator' >>/etc/nginx/sites-available/huevex-ranking
dpkg -i "$RANKING_DEB" >>"$PKG_WORK/apt.log" 2>&1 || { cat "$PKG_WORK/apt.log" >&2; pkg_fail "installing the package again failed"; }
for conffile in /etc/huevex-ranking.env /etc/nginx/sites-available/huevex-ranking; do
    grep -q '^# edited by the operator$' "$conffile" || pkg_fail "installing the package again lost the edit to $conffile"
done
[ "$(stat -c %a /etc/huevex-ranking.env)" = 600 ] || pkg_fail "/etc/huevex-ranking.env is no longer readable by root only"
note "installing the package again keeps the edited conffiles"

# Remove, then purge.

if [ -d /etc/nginx/sites-enabled ]; then
    NGINX_LINK=/etc/nginx/sites-enabled/huevex-ranking
    ln -s ../sites-available/huevex-ranking "$NGINX_LINK"
fi
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=120 huevex huevex-ranking \
    >>"$PKG_WORK/apt.log" 2>&1 || pkg_fail "apt-get remove failed"
for kept in /etc/huevex-ranking.env /etc/nginx/sites-available/huevex-ranking /var/lib/huevex-ranking/ranking.sqlite; do
    [ -e "$kept" ] || pkg_fail "apt-get remove took $kept away; only a purge may"
done
[ ! -e /usr/bin/huevex-ranking ] && [ ! -e /usr/lib/huevex/huevex ] || pkg_fail "apt-get remove left the programs"
note "apt-get remove keeps the database and the conffiles"

# dpkg, since apt-get knows no package that has neither files nor a
# repository (the game, once removed).
dpkg --purge huevex huevex-ranking >>"$PKG_WORK/apt.log" 2>&1 ||
    { cat "$PKG_WORK/apt.log" >&2; pkg_fail "dpkg --purge failed"; }
INSTALLED_BY_US=""
left=()
while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    [ -d "$path" ] && continue # shared folders such as /usr/share/doc, or /lib itself
    left+=("$path")
done <"$PKG_WORK/files.txt"
for path in /var/lib/huevex-ranking /var/lib/private/huevex-ranking /usr/lib/huevex /usr/share/doc/huevex \
            /usr/share/doc/huevex-ranking /usr/share/huevex-ranking; do
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done
if [ -n "$NGINX_LINK" ]; then
    [ -L "$NGINX_LINK" ] && left+=("$NGINX_LINK")
    NGINX_LINK=""
fi
[ ${#left[@]} -eq 0 ] || pkg_fail "the purge left: ${left[*]}"
note "a purge removes every file of both packages, the database, the conffiles and the nginx link"
echo "$NAME: PASS"
