#!/usr/bin/env bash
# Installs the game into a temporary prefix with `cmake --install`, checks the
# installed tree, starts the installed game through its launcher on PATH and
# finally removes the tree again the way the README says (from the manifest).
#
#   install_test.sh CMAKE BUILD_DIR CONFIG APP_ID BINDIR LIBDIR DATADIR "SIZES"
#
# BINDIR, LIBDIR and DATADIR are the install folders relative to the prefix
# (CMAKE_INSTALL_BINDIR and so on); SIZES lists the icon sizes, blank-separated.
#
# What the running game is checked for: started through the symlink on PATH
# with its program folder read-only, it must read its score file from the
# user's data folder ($XDG_DATA_HOME/huevex/HVX.dat). That file is a named
# pipe here, so the game's read of it is seen: the game waits in it until
# this script writes the file's bytes, and only then shows its window and
# resets (the "reset" line of the trace file). Run as root, the game is
# started as the user nobody, since root may write into any folder.
#
# Every wait is bounded by HVX_WAIT seconds (default 90), a bound on a hang
# and not a measure of the machine. The temporary folder is removed at the
# end unless HVX_KEEP_WORK is set.

set -euo pipefail

NAME=install_tree
WAIT=${HVX_WAIT:-90}
# shellcheck source=../support/private_env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_env.sh"

note() { printf '%s: %s\n' "$NAME" "$*"; }

if [ $# -ne 8 ]; then
    echo "usage: $0 CMAKE BUILD_DIR CONFIG APP_ID BINDIR LIBDIR DATADIR \"SIZES\"" >&2
    exit 2
fi
CMAKE=$1
BUILD=$2
CONFIG=$3
APP_ID=$4
BINDIR=$5
LIBDIR=$6
DATADIR=$7
read -r -a SIZES <<<"$8"

WORK=""
GAME_PID=""
MANIFEST=$BUILD/install_manifest.txt
MANIFEST_SAVED=""

dump_logs()
{
    local f
    [ -n "$WORK" ] || return 0
    for f in "$WORK/install.log" "$WORK/game.log" "$WORK/trace.log"; do
        if [ -s "$f" ]; then
            echo "----- $(basename "$f") -----"
            tail -n 40 "$f"
        fi
    done
}

fail()
{
    printf '%s: FAIL: %s\n' "$NAME" "$*" >&2
    dump_logs >&2
    exit 1
}

cleanup()
{
    local rc=$?
    set +e
    if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then
        kill "$GAME_PID" 2>/dev/null
        wait "$GAME_PID" 2>/dev/null
    fi
    # `cmake --install` writes its list of installed files into the build
    # folder; put back the one a real installation left there, so the
    # README's uninstall command still removes that installation.
    if [ -n "$MANIFEST_SAVED" ]; then
        if [ -f "$MANIFEST_SAVED" ]; then
            cp -p "$MANIFEST_SAVED" "$MANIFEST"
        else
            rm -f "$MANIFEST"
        fi
    fi
    if [ -n "$WORK" ] && [ -d "$WORK" ]; then
        if [ -n "${HVX_KEEP_WORK:-}" ]; then
            echo "$NAME: work folder kept: $WORK" >&2
        else
            chmod -R u+w "$WORK" 2>/dev/null
            rm -rf "$WORK"
        fi
    fi
    exit "$rc"
}

# until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds;
# returns 1 when SECONDS pass first.
until_ok()
{
    local deadline=$((SECONDS + $1))
    shift
    while ! "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# png_bytes FILE OFFSET LENGTH: LENGTH bytes of FILE from OFFSET, as blank-separated decimals.
png_bytes() { od -An -tu1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# A PNG's width or height: a four-byte big-endian number in its IHDR chunk.
png_number()
{
    local b
    read -r -a b <<<"$(png_bytes "$1" "$2" 4)"
    [ ${#b[@]} -eq 4 ] || { echo -1; return; }
    echo $(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))
}

for dir in "$BINDIR" "$LIBDIR" "$DATADIR"; do
    case $dir in
        /*) fail "install folder $dir is absolute, so it cannot go below a test prefix" ;;
    esac
done
for tool in od timeout mkfifo realpath; do
    command -v "$tool" >/dev/null 2>&1 || fail "missing tool: $tool"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/hvx-install.XXXXXX")
trap cleanup EXIT
trap 'exit 130' INT TERM
hvx_need_exec_folder "$WORK" || fail "the installed game cannot be run from the work folder: set TMPDIR to a folder where programs may run"

if [ -f "$MANIFEST" ]; then
    MANIFEST_SAVED=$WORK/saved_manifest.txt
    cp -p "$MANIFEST" "$MANIFEST_SAVED"
else
    MANIFEST_SAVED=$WORK/no_manifest # nothing to restore: removed again at the end
fi

# --- Install -------------------------------------------------------------------

PREFIX=$WORK/prefix
install_args=(--install "$BUILD" --prefix "$PREFIX")
[ -z "$CONFIG" ] || install_args+=(--config "$CONFIG")
"$CMAKE" "${install_args[@]}" >"$WORK/install.log" 2>&1 || fail "cmake --install failed"
[ -f "$MANIFEST" ] || fail "cmake --install wrote no $MANIFEST"
cp "$MANIFEST" "$WORK/manifest.txt"

# --- The program folder and the launcher -------------------------------------

PROG_DIR=$PREFIX/$LIBDIR/huevex
PROGRAM=$PROG_DIR/huevex
LAUNCHER=$PREFIX/$BINDIR/huevex

[ -f "$PROGRAM" ] && [ ! -L "$PROGRAM" ] && [ -x "$PROGRAM" ] ||
    fail "the program is not an executable file at $LIBDIR/huevex/huevex"
[ -f "$PROG_DIR/HVX.chm" ] && [ ! -L "$PROG_DIR/HVX.chm" ] ||
    fail "the help file is not beside the program at $LIBDIR/huevex/HVX.chm"
[ "$(head -c 4 "$PROG_DIR/HVX.chm")" = "ITSF" ] || fail "$LIBDIR/huevex/HVX.chm is not a compiled help file"
grep -q '"kind": "test"' "$PROG_DIR/studies/colour-word-matching.json" ||
    fail "the example study protocol is not at $LIBDIR/huevex/studies/colour-word-matching.json"

[ -L "$LAUNCHER" ] || fail "$BINDIR/huevex is not a symlink"
link=$(readlink "$LAUNCHER")
case $link in
    /*) fail "$BINDIR/huevex points to an absolute path ($link); it must be relative" ;;
esac
[ "$(realpath "$LAUNCHER")" = "$(realpath "$PROGRAM")" ] ||
    fail "$BINDIR/huevex -> $link does not lead to $LIBDIR/huevex/huevex"
note "program and help file in $LIBDIR/huevex, launcher $BINDIR/huevex -> $link"

# --- Desktop file, metadata and icons -------------------------------------------

DESKTOP=$PREFIX/$DATADIR/applications/$APP_ID.desktop
METAINFO=$PREFIX/$DATADIR/metainfo/$APP_ID.metainfo.xml
[ -f "$DESKTOP" ] || fail "no desktop file at $DATADIR/applications/$APP_ID.desktop"
[ -f "$METAINFO" ] || fail "no AppStream metadata at $DATADIR/metainfo/$APP_ID.metainfo.xml"

# desktop_key KEY: the value of KEY in the [Desktop Entry] group.
desktop_key()
{
    awk -v key="$1" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$DESKTOP"
}
exec_line=$(desktop_key Exec)
[ "${exec_line%% *}" = "$(basename "$LAUNCHER")" ] ||
    fail "the desktop file starts \"$exec_line\", not the launcher on PATH ($(basename "$LAUNCHER"))"
[ "$(desktop_key Icon)" = "$APP_ID" ] || fail "the desktop file's icon is \"$(desktop_key Icon)\", not $APP_ID"
grep -q "<id>$APP_ID</id>" "$METAINFO" || fail "the metadata's id is not $APP_ID"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$METAINFO" ||
    fail "the metadata does not launch $APP_ID.desktop"

[ ${#SIZES[@]} -gt 0 ] || fail "no icon sizes given"
for size in "${SIZES[@]}"; do
    icon=$PREFIX/$DATADIR/icons/hicolor/${size}x${size}/apps/$APP_ID.png
    rel=${icon#"$PREFIX"/}
    [ -f "$icon" ] || fail "no icon at $rel"
    [ "$(png_bytes "$icon" 0 8)" = "137 80 78 71 13 10 26 10" ] || fail "$rel is not a PNG file"
    [ "$(png_bytes "$icon" 12 4)" = "73 72 68 82" ] || fail "$rel has no IHDR chunk first"
    w=$(png_number "$icon" 16)
    h=$(png_number "$icon" 20)
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$rel is ${w}x${h}, not ${size}x${size}"
    # Colour type 6 is RGBA: the transparent background needs the alpha channel.
    [ "$(png_bytes "$icon" 25 1)" = "6" ] || fail "$rel has no alpha channel"
done
note "desktop file, metadata and icons at ${SIZES[*]} pixels"

if command -v appstreamcli >/dev/null 2>&1; then
    # Checks the installed pieces against each other: the metadata's
    # launchable must be there as a desktop file.
    appstreamcli validate-tree --no-net "$PREFIX" >"$WORK/validate-tree.log" 2>&1 ||
        { cat "$WORK/validate-tree.log" >&2; fail "appstreamcli validate-tree rejects the installed tree"; }
fi

# The manifest lists exactly what was installed, so removing what it lists
# uninstalls the game.
diff <(sort "$WORK/manifest.txt") <(find "$PREFIX" ! -type d | sort) >"$WORK/manifest.diff" ||
    { cat "$WORK/manifest.diff" >&2; fail "install_manifest.txt and the installed files differ"; }

# --- Start the installed game ----------------------------------------------------

HOME_DIR=$WORK/home
DATA_DIR=$HOME_DIR/data
TRACE=$WORK/trace.log
hvx_private_home "$HOME_DIR"
mkdir -p "$DATA_DIR/huevex"
mkfifo "$DATA_DIR/huevex/HVX.dat"
: >"$TRACE"

# As installed for everyone, the program folder is not the user's to write.
chmod -R a-w "$PROG_DIR"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null 2>&1 || fail "setpriv is needed to start the game as another user than root"
    chmod 755 "$WORK"
    chown -R 65534:65534 "$HOME_DIR" "$TRACE"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    "${as_user[@]}" test -x "$LAUNCHER" ||
        fail "the user nobody cannot reach $LAUNCHER; set TMPDIR to a folder everyone may enter"
fi

# A clean environment keeps the caller's and the machine's settings out (a
# home of its own: hvx_private_home); the game is found through PATH, as a
# desktop finds it from the desktop file's Exec line.
env -i \
    PATH="$PREFIX/$BINDIR:/usr/bin:/bin" QT_QPA_PLATFORM=offscreen "${HVX_HOME_ENV[@]}" \
    HVX_TRACE_FILE="$TRACE" \
    "${as_user[@]}" "$(basename "$LAUNCHER")" >"$WORK/game.log" 2>&1 &
GAME_PID=$!

# Opening the pipe for writing waits until the game opens it for reading.
# 12345 and 678 as the high scores, "hvx" as the name and no URL.
if ! timeout "$WAIT" bash -c 'printf "12345\f678\fhvx\f \f" >"$1"' feed "$DATA_DIR/huevex/HVX.dat"; then
    kill -0 "$GAME_PID" 2>/dev/null || fail "the installed game ended before reading its score file"
    fail "the installed game did not read its score file from \$XDG_DATA_HOME/huevex/HVX.dat within $WAIT s"
fi

has_reset() { grep -q '^reset ' "$TRACE"; }
game_gone() { ! kill -0 "$GAME_PID" 2>/dev/null; }
reset_or_gone() { has_reset || game_gone; }
until_ok "$WAIT" reset_or_gone || fail "the game wrote no \"reset\" to its trace within $WAIT s"
has_reset || fail "the installed game ended before showing its window"
game_gone && fail "the installed game ended right after showing its window"
note "the installed game started from PATH, read \$XDG_DATA_HOME/huevex/HVX.dat and reset"

# No clean way to close a window without a display; the scores are not
# saved here, only read.
kill "$GAME_PID" 2>/dev/null || true
wait "$GAME_PID" 2>/dev/null || true
GAME_PID=""

[ ! -e "$PROG_DIR/HVX.dat" ] || fail "the game made a score file in its read-only program folder"
[ -p "$DATA_DIR/huevex/HVX.dat" ] || fail "the score file in the data folder was replaced while only loading"

# --- Uninstall -------------------------------------------------------------------

chmod -R u+w "$PROG_DIR"
xargs -d '\n' rm -f -- <"$WORK/manifest.txt"
left=$(find "$PREFIX" ! -type d)
[ -z "$left" ] || fail "removing the files in install_manifest.txt left: $left"
note "removing the files listed in install_manifest.txt leaves no file behind"

echo "$NAME: PASS"
