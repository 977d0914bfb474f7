#!/usr/bin/env bash
# Registration on a system where no browser can be started at all: the game
# gets a PATH of one empty folder, so Qt finds no xdg-open (nor any of the
# browsers it would try after it). Sending then shows the address in the
# copy box "スコア登録" instead, the registration dialog stays open behind it,
# Esc cancels it, and the results dialog still offers the registration.
# The "スコア登録" message box that confirms a sending never shows.
# Usage: x11_no_browser.sh path/to/huevex path/to/HVX.chm
# With HVX_SHOT_DIR set, a screenshot of the copy box is saved there.
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

record_url='http://localhost:8080/soft/hvx/rank300sec/record.cgi'
name='Tester-2'
# Both the copy box and the message box are titled "スコア登録"; the copy box
# is the one wide enough for its 400-pixel address field.
box='^スコア登録$'

nobin=$HVX_WORK/nobin
mkdir -p "$nobin"
HVX_GAME_PATH=$nobin
if PATH=$nobin command -v xdg-open >/dev/null 2>&1; then
    hvx_fail "an xdg-open is reachable on the game's PATH [$nobin]"
fi

hvx_make_program_folder
dat=$HVX_PROG_DIR/HVX.dat
hvx_start_game
hvx_focus_game

# copy_box_shows: the copy box, not the message box, is up, and it alone.
copy_box_shows()
{
    hvx_wait_window "$box"
    local width
    width=$(hvx_window_width "$box")
    [ "$width" -gt 400 ] \
        || hvx_fail "the \"スコア登録\" window is $width pixels wide: the confirmation box, not the copy box"
    [ "$(xdotool search --onlyvisible --name "$box" | wc -l)" = 1 ] \
        || hvx_fail "two \"スコア登録\" windows: a confirmation box besides the copy box"
}

# registration_still_open WHAT: the registration dialog is there after WHAT.
# That no confirmation box came up instead shows in the next step: it would
# keep the next key from the registration dialog and be there itself.
registration_still_open()
{
    hvx_window_named 'スコア登録準備' || hvx_fail "the registration dialog closed after $1"
}

# ---- A game to its end ---------------------------------------------------------
mark=$(hvx_trace_lines)
hvx_start_round
hvx_answer_right 2
hvx_key Tab
hvx_wait_game_end 1
hvx_wait_window 'ゲーム結果'
expected_score=$(tail -n +"$((mark + 1))" "$HVX_TRACE" \
    | awk '$1 == "answer" { s += ($3 == 0) ? 1 : 1 / $3 } END { printf "%.0f", s }')

# ---- Sending without a browser -------------------------------------------------
hvx_key ctrl+r
hvx_wait_window 'スコア登録準備'
xdotool type --delay 20 "$name"
hvx_key Return
copy_box_shows
hvx_screenshot copy-box
# Qt says on the error output which address it could not hand on: the
# registration's, at the game's own site.
said=$(grep -o "$record_url?[^' ]*" "$HVX_WORK/game.log" | head -n 1) || true
[ -n "$said" ] || hvx_fail "the game's error output names no address under [$record_url?] that could not be opened"
hvx_note "address shown in the copy box: $said"
case "$said" in
    *"&4&$name&") ;;
    *) hvx_fail "the address that could not be opened is [$said], expected it to end in [&4&$name&]" ;;
esac
hvx_key Return
hvx_wait_window_gone "$box"
registration_still_open "the copy box closed with Enter"

# A second try fails the same way; Esc closes the box this time.
hvx_focus_window 'スコア登録準備'
hvx_key Return
copy_box_shows
hvx_key Escape
hvx_wait_window_gone "$box"
registration_still_open "the copy box closed with Esc"

# Esc cancels the registration; the results dialog stays.
hvx_focus_window 'スコア登録準備'
hvx_key Escape
hvx_wait_unless_window "$box" "the copy box closed with Esc" "closing of the registration dialog with Esc" \
    hvx_no_window_named 'スコア登録準備'
hvx_window_named 'ゲーム結果' || hvx_fail "the results dialog closed with the registration dialog"

# Nothing was sent, so the score can still be registered.
hvx_focus_window 'ゲーム結果'
hvx_key ctrl+r
hvx_wait_unless_window "$box" "the registration was cancelled" "registration dialog on Ctrl+R" \
    hvx_window_named 'スコア登録準備'
hvx_key Escape
hvx_wait_window_gone 'スコア登録準備'

hvx_focus_window 'ゲーム結果'
hvx_key Escape
hvx_wait_unless_window "$box" "the registration was cancelled again" "closing of the results with Esc" \
    hvx_no_window_named 'ゲーム結果'
hvx_focus_game
hvx_quit_game

# The typed name is kept although nothing was sent; the game's score is the
# new high score.
hvx_expect_game_score_file "$dat" "$expected_score" "$name"
[ ! -e "$HVX_OPEN_LOG" ] || hvx_fail "something opened an address: $(paste -sd'|' "$HVX_OPEN_LOG")"
hvx_note "ok"
