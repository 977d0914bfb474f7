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
#    questions are answered, Esc aborts it and Ctrl+Q closes the window.
# 4. The service is started with the single unit's command line, as systemd
#    would (its state folder /var/lib/huevex-ranking, the unit's environment,
#    a user of its own), but on a free loopback port: its ranking page
#    answers, a registration is stored, and "huevex-ranking list" run as root
#    finds it through /etc/huevex-ranking.env (no --db, nothing sourced). A
#    backup taken with sqlite3's .backup while the service runs is restored
#    after the database is lost, and the entry is back.
# 5. Installing the service's package again keeps edits to its conffiles;
#    "apt-get remove" keeps the database and the conffiles; a purge removes
#    them, the nginx link to the site, and every file of both packages.
#
# Where systemd runs (/run/systemd/system), the installed unit itself is
# checked instead of a hand-started copy. Every wait is bounded by HVX_WAIT
# seconds (default 15).
set -euo pipefail

NAME=package_test
note() { printf '%s: %s\n' "$NAME" "$*"; }

[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2; exit 2; }
SOURCE=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
export HVX_WAIT=${HVX_WAIT:-15}

# --- 1. Build and lint -------------------------------------------------------------

PKG_WORK=$(mktemp -d "${TMPDIR:-/tmp}/hvx-package-test.XXXXXX")
INSTALLED_BY_US=""
SERVICE_PID=""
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
    if [ -n "$SERVICE_PID" ] && kill -0 "$SERVICE_PID" 2>/dev/null; then
        kill "$SERVICE_PID" 2>/dev/null
        wait "$SERVICE_PID" 2>/dev/null
    fi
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
    command -v "$tool" >/dev/null 2>&1 || pkg_fail "$tool is missing (scripts/deps.sh installs it)"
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
DESKTOP=/usr/share/applications/io.github.huevex.desktop
exec_line=$(sed -n 's/^Exec=//p' "$DESKTOP" | head -n1)
[ -n "$exec_line" ] || pkg_fail "no Exec line in $DESKTOP"
read -r -a exec_words <<<"${exec_line//%[fFuUick]/}"
GAME_HOME=$HVX_WORK/home
mkdir -p "$GAME_HOME/data" "$GAME_HOME/config" "$GAME_HOME/cache" "$GAME_HOME/runtime"
chmod 700 "$GAME_HOME/runtime"
: >"$HVX_TRACE"
chmod 755 "$HVX_WORK"
chown -R 65534:65534 "$GAME_HOME" "$HVX_TRACE"
# As a player: not root, whose score file would land in the program folder.
env -i DISPLAY="$HVX_DISPLAY" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 PATH=/usr/games:/usr/bin:/bin \
    HOME="$GAME_HOME" XDG_DATA_HOME="$GAME_HOME/data" XDG_CONFIG_HOME="$GAME_HOME/config" \
    XDG_CACHE_HOME="$GAME_HOME/cache" XDG_RUNTIME_DIR="$GAME_HOME/runtime" HVX_TRACE_FILE="$HVX_TRACE" \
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
hvx_quit_game
[ -f "$GAME_HOME/data/huevex/HVX.dat" ] || hvx_fail "the installed game kept no score file in the player's data folder"
note "the game from \"$exec_line\": a game started, 5 answers, aborted, closed; scores in the player's data folder"

# --- 4. The service, as its unit starts it ----------------------------------------------------

UNIT=/lib/systemd/system/huevex-ranking.service
exec_start=$(sed -n 's/^ExecStart=//p' "$UNIT")
unit_listen=$(sed -n 's/^Environment=HVX_RANKING_LISTEN=//p' "$UNIT")
[ "$unit_listen" = 127.0.0.1:8081 ] || pkg_fail "the unit listens on \"$unit_listen\", not 127.0.0.1:8081 (loopback)"
grep -q '^StateDirectory=huevex-ranking$' "$UNIT" || pkg_fail "the unit's state folder is not /var/lib/huevex-ranking"

if [ -d /run/systemd/system ]; then
    systemctl is-enabled --quiet huevex-ranking.service || pkg_fail "huevex-ranking.service was not enabled on install"
    hvx_until "$HVX_WAIT" systemctl is-active --quiet huevex-ranking.service ||
        pkg_fail "huevex-ranking.service was not started on install"
    BASE=http://$unit_listen
else
    # No systemd here: the unit's command line with its environment, run
    # as systemd would run it (its own user, the state folder, a umask of
    # 077), on a free port.
    install -d -m 0700 -o 65534 -g 65534 /var/lib/huevex-ranking
    for _ in 1 2 3 4 5 6 7 8; do
        port=$((20000 + RANDOM % 40000))
        cmd=${exec_start//'${HVX_RANKING_LISTEN}'/127.0.0.1:$port}
        cmd=${cmd//'$HVX_RANKING_ARGS'/}
        read -r -a words <<<"$cmd"
        (umask 077; exec env -i PATH=/usr/bin:/bin LANG=C.UTF-8 QT_ENABLE_REGEXP_JIT=0 \
            STATE_DIRECTORY=/var/lib/huevex-ranking \
            setpriv --reuid=65534 --regid=65534 --clear-groups "${words[@]}") >"$PKG_WORK/service.log" 2>&1 &
        SERVICE_PID=$!
        hvx_until "$HVX_WAIT" grep -q '^listening on' "$PKG_WORK/service.log" && break
        kill "$SERVICE_PID" 2>/dev/null || true
        wait "$SERVICE_PID" 2>/dev/null || true
        SERVICE_PID=""
        grep -q 'cannot listen' "$PKG_WORK/service.log" || { cat "$PKG_WORK/service.log" >&2; pkg_fail "the service did not start"; }
    done
    [ -n "$SERVICE_PID" ] || pkg_fail "no free port for the service"
    BASE=http://127.0.0.1:$port
fi

RANKING=$BASE/soft/hvx/rank300sec/ranking.cgi
code=$(curl -sS -o "$PKG_WORK/ranking.html" -w '%{http_code}' "$RANKING")
[ "$code" = 200 ] && grep -q 'lang="ja"' "$PKG_WORK/ranking.html" || pkg_fail "the ranking page answered $code"

# A registration as the browser posts it, with a game's record.
q=$(deploy_lib query 4242 Packaged)
read -r code location <<<"$(curl -sS -o /dev/null --max-time 10 -w '%{http_code} %header{location}' \
    --data-urlencode "q=$q" "$BASE/soft/hvx/rank300sec/record.cgi" || true)"
[ "$code" = 303 ] || pkg_fail "the registration answered $code"
id=${location##*id=}
id=${id%%&*}
list_entry() { huevex-ranking list | awk -F '\t' -v id="$id" '$1 == id && $8 == "Packaged" { found = 1 } END { exit !found }'; }
list_entry || pkg_fail "\"huevex-ranking list\" as root did not find entry $id through /etc/huevex-ranking.env"
note "ranking page 200 at $BASE; entry $id registered, and listed by \"huevex-ranking list\" (database from the env file)"

if [ -n "$SERVICE_PID" ]; then
    sqlite3 /var/lib/huevex-ranking/ranking.sqlite ".backup $PKG_WORK/backup.sqlite" ||
        pkg_fail "sqlite3 .backup of the running service's database failed"
    kill "$SERVICE_PID"
    wait "$SERVICE_PID" 2>/dev/null || true
    SERVICE_PID=""
    rm -f /var/lib/huevex-ranking/ranking.sqlite*
    install -m 0600 -o 65534 -g 65534 "$PKG_WORK/backup.sqlite" /var/lib/huevex-ranking/ranking.sqlite
    list_entry || pkg_fail "entry $id is not back after restoring the backup"
    note "a backup taken with sqlite3 .backup while the service ran restores entry $id"
else
    note "backup and restore are checked only on a hand-started service"
fi
if [ -n "$SERVICE_PID" ]; then
    kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true; SERVICE_PID=""
fi

# --- 5. Upgrade, remove, then purge ------------------------------------------------------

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
