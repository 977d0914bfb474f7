# shellcheck shell=bash
# What the test scripts give each program they start (the game, the ranking
# service, Chromium, the tools they check with), so that no setting of the
# caller's or of the machine reaches it. Sourced by the test scripts.
#
#   hvx_private_home DIR    makes DIR a home of its own and puts the
#                           variables that name it in the array HVX_HOME_ENV,
#                           and the command that runs a program in it and
#                           nothing else of the caller's environment in the
#                           array HVX_PRIVATE_RUN
#   hvx_need_exec_folder DIR  fails (returns 1, with a message) when programs
#                           cannot be run from DIR
#   curl, sqlite3           the tools without their user's start-up files
#                           (whether they are installed: type -P)

# hvx_private_home DIR: DIR with the folders of a home of its own, and
# HVX_HOME_ENV: HOME, every XDG folder, LANG=C.UTF-8 and TZ=UTC, for
# `env -i`. XDG_CONFIG_DIRS names an empty folder of its own: unset or
# empty, Qt and xdg-utils read /etc/xdg instead, and the machine's settings
# (the game's ranking site among them) would reach the program. The data
# folders are the system's own, where the programs find MIME types and
# desktop entries. The runtime folder is DIR/runtime, mode 0700.
# "${HVX_PRIVATE_RUN[@]}" COMMAND... runs COMMAND with these, PATH=/usr/bin:/bin
# and the sanitizers' options only. It is an array, not a function, so that
# $! of a run in the background is COMMAND's own process (env execs it),
# which a test can stop.
hvx_private_home()
{
    local home=$1
    mkdir -p "$home/data" "$home/config" "$home/xdg" "$home/cache" "$home/runtime"
    chmod 700 "$home/runtime"
    HVX_HOME_ENV=(HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
        XDG_CONFIG_DIRS="$home/xdg" XDG_DATA_DIRS=/usr/local/share:/usr/share
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
        LANG=C.UTF-8 TZ=UTC)
    HVX_PRIVATE_RUN=(env -i PATH=/usr/bin:/bin "${HVX_HOME_ENV[@]}" ASAN_OPTIONS="${ASAN_OPTIONS:-}"
        LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")
}

# hvx_need_exec_folder DIR: a test copies the programs it runs into its work
# folder; on a file system mounted noexec they would not start at all.
hvx_need_exec_folder()
{
    local probe=$1/.hvx-exec-probe
    printf '#!/bin/sh\nexit 0\n' >"$probe" && chmod 755 "$probe" || return 1
    if ! "$probe" 2>/dev/null; then
        rm -f "$probe"
        echo "programs cannot be run from $1 (is its file system mounted noexec?)" >&2
        return 1
    fi
    rm -f "$probe"
}

# curl without ~/.curlrc (-q, which must come first) and without the
# caller's proxy: every address a test asks for is on this machine.
curl() { command curl -q --noproxy '*' "$@"; }

# sqlite3 without ~/.sqliterc, and without the prompts and banners of an
# interactive run.
sqlite3() { command sqlite3 -batch -init /dev/null "$@"; }
