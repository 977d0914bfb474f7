#!/usr/bin/env bash
# About 1500 random key presses through XTest, in four states: idle, during a
# game, with the results dialog open and with the registration dialog open.
# The keys are the game's own and those of its dialogs (Enter, Space, Esc,
# Delete, Tab, F1, a, 3, 4, the arrows, BackSpace), alone or with Ctrl, Shift,
# Alt, Ctrl+Shift or Shift+Alt, drawn from a fixed seed so a failure can be
# replayed. Ctrl+Alt is left out (servers may bind it to their own actions),
# and so are the two keys that close the game (Ctrl+Q, Alt+F4). The help file
# is missing, so F1 brings up the warning box "ヘルプ実行失敗".
# The program must stay alive throughout, every window it opens must be one
# those keys may open and close with its key (Esc), Ctrl+Q must then end it
# with exit code 0, and the score file it writes must be well-formed.
# Usage: x11_key_storm.sh path/to/huevex path/to/HVX.chm
# HVX_STORM_SEED picks another sequence; with HVX_SHOT_DIR set, a screenshot
# is saved after each storm.
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

RANDOM=${HVX_STORM_SEED:-20240611}
storm_keys=(Return space Escape Delete Tab F1 a 3 4 Up Down Left Right BackSpace)
# Half the presses without a modifier.
storm_mods=("" "" "" "" "" "ctrl+" "shift+" "alt+" "ctrl+shift+" "shift+alt+")
batch_size=25
keys_sent=0
last_batch=""

hvx_make_program_folder
rm "$HVX_PROG_DIR/HVX.chm"
dat=$HVX_PROG_DIR/HVX.dat
hvx_start_game
hvx_focus_game

expect_alive()
{
    if hvx_game_gone; then
        local rc=0
        wait "$HVX_GAME_PID" || rc=$?
        HVX_GAME_PID=""
        hvx_fail "the game ended (exit code $rc) $1, after $keys_sent keys; the last batch: $last_batch"
    fi
}

# The game's visible windows other than the main one, oldest first: X window
# ids grow as windows are made, so the last one is the newest dialog, the
# one in front that has the keys.
extra_windows()
{
    xdotool search --onlyvisible --classname huevex 2>/dev/null | grep -vx "$HVX_WIN" | sort -n || true
}

window_shows() { xdotool search --onlyvisible --classname huevex 2>/dev/null | grep -qx "$1"; }
window_gone() { ! window_shows "$1"; }

# Gives the keys to the window in front: the newest dialog, or the main
# window when there is none. Without a window manager nobody does this when
# a dialog closes, and the keys would go nowhere.
focus_front()
{
    local front
    front=$(extra_windows | tail -n 1)
    [ -n "$front" ] || front=$HVX_WIN
    xdotool windowfocus "$front" 2>/dev/null || true
}

# The titles of the windows in front of the main one.
window_titles()
{
    local w titles=()
    for w in $(extra_windows); do
        titles+=("[$(xdotool getwindowname "$w" 2>/dev/null || echo '?')]")
    done
    [ ${#titles[@]} -gt 0 ] && echo "${titles[*]}" || echo none
}

# storm STATE COUNT [keep]: COUNT random keys in batches, the window in front
# getting them. With "keep", a bare Esc is not drawn, so that a dialog stays
# open for most of the storm instead of closing at the first Esc.
storm()
{
    local state=$1 count=$2 keep=${3:-} sent=0 key batch
    while [ "$sent" -lt "$count" ]; do
        batch=()
        while [ ${#batch[@]} -lt "$batch_size" ] && [ $((sent + ${#batch[@]})) -lt "$count" ]; do
            key=${storm_mods[RANDOM % ${#storm_mods[@]}]}${storm_keys[RANDOM % ${#storm_keys[@]}]}
            case "$key" in
                ctrl+q | ctrl+Q | *alt+F4 | ctrl+alt+* | ctrl+shift+alt+*) continue ;;
                Escape) [ -n "$keep" ] && continue ;;
            esac
            batch+=("$key")
        done
        focus_front
        last_batch="${batch[*]}"
        xdotool key --delay 2 "${batch[@]}" || hvx_fail "xdotool could not send the keys: $last_batch"
        sent=$((sent + ${#batch[@]}))
        keys_sent=$((keys_sent + ${#batch[@]}))
        expect_alive "during the storm $state"
        sleep 0.02
    done
    hvx_note "$state: $count keys; windows in front: $(window_titles)"
    hvx_screenshot "storm-$state"
}

# closing_key TITLE: the key that closes a window the storm's keys may open
# (F1 without the help file, a game's end, Ctrl+R and its boxes, menus);
# fails (returns 1) for any other. Each closes with Esc: a dialog is
# rejected, a message box takes its only button (or No, for a question), a
# menu closes.
closing_key()
{
    case "$1" in
        ヘルプ実行失敗 | ゲーム結果 | スコア登録準備 | セキュリティ・ポリシー | スコア登録 | 確認 | ERROR | \
            スコア保存失敗 | 成績の保存失敗 | "") echo Escape ;;
        *) return 1 ;;
    esac
}

# close_window WINDOW: closes it with its key and waits until it is gone. A
# window that closed meanwhile (the storm's last keys are still being
# handled) needs nothing.
close_window()
{
    local title key
    title=$(xdotool getwindowname "$1" 2>/dev/null) || return 0
    key=$(closing_key "$title") || hvx_fail "a window the storm's keys should not open: [$title]"
    xdotool windowfocus "$1" 2>/dev/null || true
    hvx_key "$key"
    hvx_until "$HVX_WAIT" window_gone "$1" || hvx_fail "the window [$title] did not close with $key within $HVX_WAIT s"
}

# Closes every window but the main one, the newest first. Bounded: a storm
# cannot have left more than a few windows.
close_extra_windows()
{
    local tries=0 front
    while :; do
        expect_alive "while closing its windows"
        front=$(extra_windows | tail -n 1)
        [ -n "$front" ] || return 0
        tries=$((tries + 1))
        [ "$tries" -le 30 ] || hvx_fail "windows still open after 30 tries: $(window_titles)"
        close_window "$front"
    done
}

reset_or_window() { [ "$(hvx_count reset)" -gt "$1" ] || [ -n "$(extra_windows)" ]; }

# Back to the idle main window with the focus: every dialog closed, a
# running game aborted with Esc, then Delete resets the idle window, which
# shows that both keys reached it. A game that Tab's jump has ended
# meanwhile opens its results instead, which block the keys: they are
# closed, and the keys sent again.
back_to_idle()
{
    local round resets
    for round in 1 2 3; do
        close_extra_windows
        resets=$(hvx_count reset)
        xdotool windowfocus "$HVX_WIN" 2>/dev/null || true
        hvx_key Escape Delete
        hvx_until "$HVX_WAIT" reset_or_window "$resets" \
            || hvx_fail "the main window took neither Esc nor Delete within $HVX_WAIT s, and shows no dialog"
        if [ "$(hvx_count reset)" -gt "$resets" ] && [ -z "$(extra_windows)" ]; then
            return 0
        fi
    done
    hvx_fail "the main window kept getting new dialogs: $(window_titles)"
}

# A game with no answer (a score of 0, so it may be registered), ended by
# Tab's jump: leaves the results dialog open with the focus.
results_dialog()
{
    local ends
    ends=$(hvx_count end)
    hvx_start_round
    hvx_key Tab
    hvx_wait_game_end $((ends + 1))
    hvx_wait_window 'ゲーム結果'
    hvx_focus_window 'ゲーム結果'
}

# Closes the windows in front of the results dialog, newest first; fails
# (returns 1) when there is no results dialog left.
close_extra_windows_but_results()
{
    local w
    for w in $(extra_windows | sort -rn); do
        case "$(xdotool getwindowname "$w" 2>/dev/null)" in
            ゲーム結果*) return 0 ;;
        esac
        close_window "$w"
    done
    return 1
}

# ---- Idle ---------------------------------------------------------------
storm idle 400
back_to_idle

# ---- During a game ----------------------------------------------------------
hvx_start_round
storm game 400
back_to_idle

# ---- Results dialog ---------------------------------------------------------
results_dialog
storm results 300 keep

# ---- Registration dialog ----------------------------------------------------
# The storm above may have closed the results or left a box in front of them.
if ! close_extra_windows_but_results; then
    back_to_idle
    results_dialog
fi
hvx_focus_window 'ゲーム結果'
hvx_key ctrl+r
hvx_wait_window 'スコア登録準備'
hvx_focus_window 'スコア登録準備'
storm registration 400 keep

# ---- The end ------------------------------------------------------------------
back_to_idle
hvx_note "keys sent: $keys_sent; trace: $(hvx_count start) start, $(hvx_count answer) answer, $(hvx_count abort) abort, $(hvx_count end) end, $(hvx_count reset) reset; opener asked $(hvx_line_count "$HVX_OPEN_LOG") times"
hvx_quit_game

# Four fields, each ended by a form feed; the two high scores whole numbers
# of 0 or more.
[ -f "$dat" ] || hvx_fail "HVX.dat was not written"
hex=$(hvx_hex "$dat")
fields=$(od -An -v -tx1 "$dat" | tr -s ' \n' '\n' | grep -c '^0c$') || true
[ "$fields" = 4 ] || hvx_fail "HVX.dat holds $fields form feeds, expected 4: [$hex]"
case " $hex" in
    *" 0c") ;;
    *) hvx_fail "HVX.dat does not end with a form feed: [$hex]" ;;
esac
IFS=$'\f' read -r -d '' high4 high3 _ <"$dat" || true
for h in "$high4" "$high3"; do
    [[ "$h" =~ ^[0-9]+$ ]] || hvx_fail "HVX.dat holds the high score [$h], expected a whole number of 0 or more: [$hex]"
done
hvx_note "high scores in HVX.dat: $high4 and $high3"
hvx_note "ok"
