#!/usr/bin/env bash
# The statistics window "成績と統計" on the real program, with real keys:
#   1. Before any game Ctrl+T opens it on its empty note; Esc closes it.
#   2. A short game answered rightly (the question read off the screen), Tab
#      jumps the clock, the game ends and is stored; Esc closes the results.
#      Ctrl+T opens the window on that game; its button 「回答をCSVに書き出す...」
#      and the save dialog's default name write the answers, which must be
#      the answers the game's trace recorded: as many, each right, with the
#      same intervals, under one game.
#   3. The program is started from another folder whose history holds 2,000
#      games (made by hvx_history_fill): Ctrl+T opens the window and it draws,
#      Ctrl+Tab shows the second tab's charts.
# Usage: x11_stats_window.sh path/to/huevex path/to/HVX.chm path/to/hvx_history_fill
# The chart module libhuevex-stats.so is taken from beside the program.
# With HVX_SHOT_DIR set, screenshots of the window are saved there.
source "$(dirname "$0")/lib.sh"
[ $# -eq 3 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm path/to/hvx_history_fill"
fill=$3
hvx_init "$1" "$2"
[ -x "$fill" ] || hvx_fail "the history filler is not there or not executable: $fill"
module=$(dirname "$1")/libhuevex-stats.so
[ -f "$module" ] || hvx_fail "the chart module is not beside the program: $module"

title='^成績と統計$'
answers_to_give=5

hvx_make_program_folder
cp "$module" "$HVX_PROG_DIR/"
history_db=$HVX_PROG_DIR/history.sqlite

# open_stats: Ctrl+T in the main window; waits for the window and its first
# paint (the trace's "stats-paint").
open_stats()
{
    local paints
    paints=$(hvx_count stats-paint)
    hvx_key ctrl+t
    hvx_wait_window "$title"
    hvx_wait_trace stats-paint $((paints + 1))
}

close_stats()
{
    hvx_focus_window "$title"
    hvx_key Escape
    hvx_wait_window_gone "$title"
    hvx_focus_game
}

# click_in_window NAME X Y: a left click at X, Y of the window (negative
# values count from the right and bottom edges).
click_in_window()
{
    local w geo width height x=$2 y=$3
    w=$(hvx_window_id "$1")
    [ -n "$w" ] || hvx_fail "no window named \"$1\" to click in"
    geo=$(xdotool getwindowgeometry --shell "$w")
    width=$(printf '%s\n' "$geo" | sed -n 's/^WIDTH=//p')
    height=$(printf '%s\n' "$geo" | sed -n 's/^HEIGHT=//p')
    [ "$x" -ge 0 ] || x=$((width + x))
    [ "$y" -ge 0 ] || y=$((height + y))
    xdotool mousemove --window "$w" "$x" "$y" click 1
}

hvx_start_game
hvx_focus_game

# ---- 1. Nothing stored yet ---------------------------------------------------
open_stats
hvx_screenshot stats-empty
[ ! -e "$history_db" ] || hvx_fail "opening the window made $history_db, though nothing was stored"
close_stats

# ---- 2. One game -------------------------------------------------------------
mark=$(hvx_trace_lines)
hvx_start_round
hvx_answer_right "$answers_to_give"
hvx_key Tab
hvx_wait_game_end 1
hvx_wait_trace history-save-end 1
hvx_wait_window 'ゲーム結果'
hvx_key Escape
hvx_wait_window_gone 'ゲーム結果'
hvx_focus_game
[ -f "$history_db" ] || hvx_fail "the finished game was not stored: no $history_db"

# The intervals the game valued the answers by, in whole ms, as the trace has them.
tail -n +"$((mark + 1))" "$HVX_TRACE" \
    | awk '$1 == "answer" { printf "%d\n", $3 * 1000 + 0.5 }' >"$HVX_WORK/trace-intervals.txt"
[ "$(hvx_line_count "$HVX_WORK/trace-intervals.txt")" = "$HVX_ANSWERS_SENT" ] \
    || hvx_fail "the trace holds $(hvx_line_count "$HVX_WORK/trace-intervals.txt") answers, $HVX_ANSWERS_SENT were sent"

open_stats
hvx_screenshot stats-one-game

# 「回答をCSVに書き出す...」 is the first button of the bottom row, 10 pixels
# in from the window's left and bottom edges.
csv=$HVX_WORK/home/huevex-answers.csv
click_in_window "$title" 40 -22
hvx_wait_window '^回答をCSVに書き出す$'
hvx_focus_window '^回答をCSVに書き出す$'
# The file name field holds the default name in the home folder: Enter saves.
hvx_key Return
hvx_wait_window_gone '^回答をCSVに書き出す$'
hvx_until "$HVX_WAIT" test -s "$csv" || hvx_fail "the answers were not written to $csv"
hvx_screenshot stats-exported

# game_id,started,mode,answer,since_start_ms,word,ink,congruent,key,right,interval_ms,value
header=$(head -n 1 "$csv" | tr -d '\r')
[ "$header" = "game_id,started,mode,answer,since_start_ms,word,ink,congruent,key,right,interval_ms,value" ] \
    || hvx_fail "the answers file starts [$header]"
rows=$(($(hvx_line_count "$csv") - 1))
[ "$rows" = "$HVX_ANSWERS_SENT" ] || hvx_fail "the answers file holds $rows answers, $HVX_ANSWERS_SENT were sent"
tail -n +2 "$csv" | tr -d '\r' | awk -F, '
    { games[$1] = 1 }
    $4 != NR { print "answer " NR " is numbered " $4; bad = 1 }
    $10 != 1 { print "answer " NR " is not right"; bad = 1 }
    ($8 == 1) != ($9 == "Enter") { print "answer " NR ": congruent " $8 " but the key " $9; bad = 1 }
    $5 <= last { print "answer " NR " is not later than the one before"; bad = 1 }
    { last = $5 }
    END { n = 0; for (g in games) n++; if (n != 1) { print n " games"; bad = 1 }; exit bad }' \
    >"$HVX_WORK/csv-check.txt" || hvx_fail "the answers file is wrong: $(paste -sd';' "$HVX_WORK/csv-check.txt")"
tail -n +2 "$csv" | tr -d '\r' | cut -d, -f11 >"$HVX_WORK/csv-intervals.txt"
cmp -s "$HVX_WORK/csv-intervals.txt" "$HVX_WORK/trace-intervals.txt" \
    || hvx_fail "the intervals in the file [$(paste -sd' ' "$HVX_WORK/csv-intervals.txt")] are not the" \
                "trace's [$(paste -sd' ' "$HVX_WORK/trace-intervals.txt")]"
close_stats
hvx_quit_game

# ---- 3. Two thousand stored games ---------------------------------------------
# A program folder of its own, its history filled before the game starts.
HVX_PROG_DIR="$HVX_WORK/prog 2000"
mkdir -p "$HVX_PROG_DIR"
cp "$HVX_BIN" "$HVX_PROG_DIR/huevex"
cp "$HVX_CHM" "$module" "$HVX_PROG_DIR/"
"$fill" --folder "$HVX_PROG_DIR" --games 2000 --answers 400 >"$HVX_WORK/fill.log" 2>&1 \
    || hvx_fail "hvx_history_fill failed: $(cat "$HVX_WORK/fill.log")"
hvx_note "$(cat "$HVX_WORK/fill.log")"
hvx_start_game
hvx_focus_game
before=$(hvx_trace_lines)
open_stats
hvx_note "Ctrl+T to the first paint with 2,000 games: $(tail -n +"$((before + 1))" "$HVX_TRACE" \
    | awk '$1 == "stats-open" && !o { o = $2 } $1 == "stats-paint" && !p { p = $2 } END { printf "%.0f ms from the window'"'"'s start", (p - o) / 1000 }')"
hvx_screenshot stats-2000-games
# The second tab builds its charts when first shown.
hvx_focus_window "$title"
modes=$(hvx_count stats-modes-end)
hvx_key ctrl+Tab
hvx_wait_trace stats-modes-end $((modes + 1))
# Only for the picture: the charts are drawn just after they are built.
[ -z "${HVX_SHOT_DIR:-}" ] || sleep 0.3
hvx_screenshot stats-2000-modes
close_stats
hvx_quit_game
hvx_note "ok"
