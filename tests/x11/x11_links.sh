#!/usr/bin/env bash
# The links of the real program, through a stand-in xdg-open that writes down
# what it is asked to open: Ctrl+N opens the web ranking, F1 the help file
# beside the program (in a folder whose name holds a blank, "#" and
# Japanese), "ヘルプ" -> "作者サイトへアクセス" the site. Without the help file
# F1 warns in a box and opens nothing; with an opener that fails, it warns
# when the opener ends.
# Usage: x11_links.sh path/to/huevex path/to/HVX.chm
# With HVX_SHOT_DIR set, a screenshot of the opener's failure is saved there.
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

ranking_url='http://localhost:8080/soft/hvx/rank300sec/ranking.cgi'
site_url='http://localhost:8080/?hvx'

# url_path URL: the path of a file URL with its %XX escapes decoded.
url_path()
{
    local p=${1#file://}
    printf '%b' "${p//%/\\x}"
}

# log_line N: line N of the stand-in's log.
log_line() { sed -n "$1p" "$HVX_OPEN_LOG"; }

hvx_start_game
hvx_focus_game

# The web ranking.
hvx_key ctrl+n
hvx_wait_lines "$HVX_OPEN_LOG" 1
[ "$(log_line 1)" = "$ranking_url" ] \
    || hvx_fail "Ctrl+N opened [$(log_line 1)], expected [$ranking_url]"

# The help file, as a file URL whose path survives the folder's name.
hvx_key F1
hvx_wait_lines "$HVX_OPEN_LOG" 2
help_url=$(log_line 2)
case "$help_url" in
    file:///*) ;;
    *) hvx_fail "F1 opened [$help_url], expected a file:/// URL" ;;
esac
# A blank or "#" left as it is would cut the address short for the opener.
case "$help_url" in
    *' '* | *'#'*) hvx_fail "F1 opened [$help_url] with a blank or \"#\" left unescaped" ;;
esac
help_path=$(url_path "$help_url")
[ "$help_path" = "$HVX_PROG_DIR/HVX.chm" ] \
    || hvx_fail "F1 opened [$help_url], which names [$help_path], expected [$HVX_PROG_DIR/HVX.chm]"

# The site, through the menu by keyboard: Alt+H opens "ヘルプ(&H)", A picks
# "作者サイトへアクセス(&A)".
hvx_key alt+h
hvx_key a
hvx_wait_lines "$HVX_OPEN_LOG" 3
[ "$(log_line 3)" = "$site_url" ] \
    || hvx_fail "ヘルプ -> 作者サイトへアクセス opened [$(log_line 3)], expected [$site_url]"

# Without the help file F1 shows a warning and opens nothing.
rm "$HVX_PROG_DIR/HVX.chm"
hvx_key F1
hvx_wait_window 'ヘルプ実行失敗'
hvx_key Return
hvx_wait_window_gone 'ヘルプ実行失敗'
# Ctrl+N once more: its line must come right after the site's, with nothing
# from the failed F1 between them.
hvx_key ctrl+n
hvx_wait_lines "$HVX_OPEN_LOG" 4
[ "$(log_line 4)" = "$ranking_url" ] \
    || hvx_fail "after the failed F1 the log's next line is [$(log_line 4)], expected only Ctrl+N's [$ranking_url]"

# An opener that finds no program for compiled HTML help, as xdg-open does on
# a desktop without a CHM viewer (exit status 3, "no method available"): F1
# says so, with what to install, once the opener has ended.
cp "$HVX_CHM" "$HVX_PROG_DIR/HVX.chm"
sed -i 's/^exit 0$/exit 3/' "$HVX_WORK/bin/xdg-open"
hvx_key F1
hvx_wait_lines "$HVX_OPEN_LOG" 5
hvx_wait_window 'ヘルプ実行失敗'
hvx_screenshot help-opener-failed
hvx_key Return
hvx_wait_window_gone 'ヘルプ実行失敗'

hvx_quit_game
count=$(hvx_line_count "$HVX_OPEN_LOG")
[ "$count" = 5 ] || hvx_fail "the stand-in xdg-open was asked $count times, expected 5: $(paste -sd'|' "$HVX_OPEN_LOG")"
hvx_note "ok"
