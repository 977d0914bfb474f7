#!/usr/bin/env bash
# A whole game on the real program as a native Wayland client in a headless
# sway, with key presses through the virtual-keyboard protocol:
#   - F1 hands the help file beside the program to the desktop's opener (a
#     stand-in xdg-open on PATH that writes down what it was given);
#   - Enter starts a game; the first question's key (Enter or Space) held
#     down for a second, while the client's key repeat runs, gives exactly
#     one answer; Esc aborts that game;
#   - Enter starts another, whose every question is read off grim's picture
#     and answered rightly; Tab jumps the clock, the game runs to time-up
#     and the results dialog "ゲーム結果" opens;
#   - Ctrl+R, a typed name and Enter hand the submission address to the
#     browser (the same stand-in); the "スコア登録" box follows; Esc closes
#     the results;
#   - Ctrl+T shows the statistics window "成績と統計" on the stored game;
#   - Ctrl+Q ends the program, which saves the high score and the name.
# Usage: wayland_game.sh path/to/huevex path/to/HVX.chm
# Skips (77) when sway, wtype, grim or Qt's Wayland plugin is missing. With
# HVX_SHOT_DIR set, pictures of the game, the results and the statistics
# window are saved there.
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

record_url='http://localhost:8080/soft/hvx/rank300sec/record.cgi'
new_name='Wl-Player'
answers_to_give=4

module=$(dirname "$1")/libhuevex-stats.so
[ -f "$module" ] || hvx_fail "the chart module is not beside the program: $module"
cp "$module" "$HVX_PROG_DIR/"
dat=$HVX_PROG_DIR/HVX.dat
printf '0\f0\foldname\f \f' >"$dat"
wl_give "$HVX_PROG_DIR/libhuevex-stats.so" "$dat"

# url_path URL: the path of a file URL with its %XX escapes decoded.
url_path()
{
    local p=${1#file://}
    printf '%b' "${p//%/\\x}"
}

hvx_start_game
hvx_focus_game

# ---- F1: the help file through the opener ----------------------------------
hvx_key F1
hvx_wait_lines "$HVX_OPEN_LOG" 1
help_url=$(sed -n 1p "$HVX_OPEN_LOG")
[ "$(url_path "$help_url")" = "$HVX_PROG_DIR/HVX.chm" ] \
    || hvx_fail "F1 opened [$help_url], expected the file URL of [$HVX_PROG_DIR/HVX.chm]"

# ---- A held key gives one answer -------------------------------------------
# The first question's right key, held down for a second. The client
# repeats a key only until it reads the key's release, which comes before
# Esc on the connection, and it handles what it reads in order: once Esc
# has aborted the game, every answer the hold gave is in the trace.
mark=$(hvx_trace_lines)
hvx_start_round
hvx_wait_question "$HVX_LAST_QUESTION" "$HVX_PAINTS_AT_ANSWER" "$HVX_LINES_AT_ANSWER"
if [ "$HVX_Q_INK" = "$HVX_Q_WORD" ]; then key=Return; else key=space; fi
hvx_hold "$key" 1000
hvx_wait_trace answer 1
hvx_screenshot running
hvx_key Escape
hvx_wait_trace abort 1
held=$(hvx_trace_answers_since "$mark")
[ "$held" = 1 ] || hvx_fail "the right key held for a second gave $held answers, expected 1"

# ---- A game answered rightly -------------------------------------------------
mark=$(hvx_trace_lines)
hvx_start_round
hvx_answer_right "$answers_to_give"
hvx_key Tab
hvx_wait_game_end 1
wl_expect_window 'ゲーム結果' 'ゲーム結果'
hvx_screenshot results
answers=$(hvx_trace_answers_since "$mark")
[ "$answers" = "$answers_to_give" ] \
    || hvx_fail "the trace holds $answers answers, $answers_to_give were sent"

# ---- Registration ------------------------------------------------------------
hvx_key ctrl+r
wl_expect_window 'スコア登録準備' 'スコア登録準備'
hvx_type "$new_name"
hvx_key Return
hvx_wait_lines "$HVX_OPEN_LOG" 2
address=$(sed -n 2p "$HVX_OPEN_LOG")
hvx_note "submission address: $address"
case "$address" in
    "$record_url?"*"&4&$new_name&") ;;
    *) hvx_fail "the submission address [$address] is not [$record_url?RECORD&4&$new_name&]" ;;
esac
wl_expect_window '^スコア登録$' 'スコア登録'
hvx_key Return
hvx_wait_window_gone '^スコア登録$'
hvx_wait_window_gone 'スコア登録準備'
hvx_focus_window 'ゲーム結果'
hvx_key Escape
hvx_wait_window_gone 'ゲーム結果'

# ---- The statistics window on the stored game --------------------------------
hvx_focus_game
paints=$(hvx_count stats-paint)
hvx_key ctrl+t
wl_expect_window '成績と統計' '成績と統計'
hvx_wait_trace stats-paint $((paints + 1))
hvx_screenshot stats
[ -s "$HVX_PROG_DIR/history.sqlite" ] || hvx_fail "the game was not stored in history.sqlite"
hvx_key Escape
hvx_wait_window_gone '成績と統計'

hvx_focus_game
hvx_quit_game
# Every answer was right: the score file keeps the game's score as the new
# high score, the other mode's 0 and the name sent.
IFS=$'\f' read -r -d '' high4 high3 name _ <"$dat" || true
[[ "$high4" =~ ^[0-9]+$ ]] && [ "$high3" = 0 ] && [ "$name" = "$new_name" ] \
    || hvx_fail "HVX.dat holds [$high4] [$high3] [$name], expected a high score, 0 and [$new_name]"
hvx_expect_no_data_folder_score
hvx_note "ok"
