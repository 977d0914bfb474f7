#!/usr/bin/env bash
# The game's keys on the real program: Enter starts a game, Enter and Space
# answer, Esc aborts, Delete resets, Ctrl+Q quits and saves a score file
# holding no high score and no name.
# Usage: x11_game_keys.sh path/to/huevex path/to/HVX.chm
# With HVX_SHOT_DIR set, screenshots of the idle window and of a running
# game are saved there.
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

hvx_make_program_folder
[ ! -e "$HVX_PROG_DIR/HVX.dat" ] || hvx_fail "the fresh program folder already holds HVX.dat"

hvx_start_game
hvx_focus_game
hvx_screenshot idle

mark=$(hvx_trace_lines)
starts=$(hvx_count start)
answers=$(hvx_count answer)
aborts=$(hvx_count abort)
resets=$(hvx_count reset)

hvx_key Return
hvx_wait_trace start $((starts + 1))
hvx_key Return
hvx_wait_trace answer $((answers + 1))
hvx_screenshot running
hvx_key space
hvx_wait_trace answer $((answers + 2))
hvx_key Escape
hvx_wait_trace abort $((aborts + 1))
# Starting resets the display first, so this is the second reset since the mark.
hvx_key Delete
hvx_wait_trace reset $((resets + 2))

events=$(hvx_trace_events_since "$mark")
[ "$events" = "reset start answer answer abort reset" ] \
    || hvx_fail "the keys recorded [$events], expected [reset start answer answer abort reset]"

hvx_quit_game

# 0, 0, and a single blank for the empty name and URL.
hvx_expect_bytes "$HVX_PROG_DIR/HVX.dat" "30 0c 30 0c 20 0c 20 0c"
hvx_expect_no_data_folder_score
hvx_note "ok"
