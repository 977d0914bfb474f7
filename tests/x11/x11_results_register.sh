#!/usr/bin/env bash
# A whole game to the web ranking on the real program: the player answers
# every question rightly (read off the screen), Tab jumps the clock near the
# end, the results dialog "ゲーム結果" opens, Ctrl+R opens the registration
# dialog "スコア登録準備" with the stored name selected, the typed name
# replaces it and Enter hands the submission address to the browser (a
# stand-in xdg-open that writes it down). The address carries the scrambled
# score record of this very game, signed with the player's key, which the
# game made beside the score file. After the "スコア登録" box the score cannot
# be registered twice, Esc closes the results and the score file keeps the
# new high score and the new name.
# Usage: x11_results_register.sh path/to/huevex path/to/HVX.chm
# With HVX_SHOT_DIR set, screenshots of both dialogs are saved there.
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

record_url='http://localhost:8080/soft/hvx/rank300sec/record.cgi'
ranking_url='http://localhost:8080/soft/hvx/rank300sec/ranking.cgi'
new_name='Player-1'
answers_to_give=6

hvx_make_program_folder
dat=$HVX_PROG_DIR/HVX.dat
# High scores 0 (4-colour mode) and 0, the name "oldname", no URL.
printf '0\f0\foldname\f \f' >"$dat"

hvx_start_game
hvx_focus_game

# ---- The game --------------------------------------------------------------
mark=$(hvx_trace_lines)
hvx_start_round
hvx_answer_right "$answers_to_give"
hvx_key Tab
hvx_wait_game_end 1
hvx_wait_window 'ゲーム結果'
hvx_screenshot results

# The score the game must have: each right answer is worth 1 / its interval
# in seconds (1 for an interval of 0), as the trace records them.
answers=$(tail -n +"$((mark + 1))" "$HVX_TRACE" | awk '$1 == "answer"' | wc -l | tr -d ' ')
[ "$answers" = "$HVX_ANSWERS_SENT" ] \
    || hvx_fail "the trace holds $answers answers, $HVX_ANSWERS_SENT were sent"
expected_score=$(tail -n +"$((mark + 1))" "$HVX_TRACE" \
    | awk '$1 == "answer" { s += ($3 == 0) ? 1 : 1 / $3 } END { printf "%.0f", s }')
# The results dialog opens before the last tick updates the average: it
# shows the answers over 299 seconds.
expected_speed=$(awk -v n="$HVX_ANSWERS_SENT" 'BEGIN { printf "%3.2f", n / 299 }')

# ---- Registration ----------------------------------------------------------
hvx_key ctrl+r
hvx_wait_window 'スコア登録準備'
hvx_screenshot registration
# The name field has the focus with "oldname" selected: typing replaces it.
xdotool type --delay 20 "$new_name"
# The record's time stamp is the game's local time when it is sent, and the
# game's time zone is UTC (hvx_x11_env): it lies between these two.
sent_after=$(date -u +%H%M%S)
hvx_key Return
hvx_wait_lines "$HVX_OPEN_LOG" 1
sent_before=$(date -u +%H%M%S)
address=$(sed -n 1p "$HVX_OPEN_LOG")
hvx_note "submission address: $address"

case "$address" in
    "$record_url?"*) ;;
    *) hvx_fail "the address [$address] does not start with [$record_url?]" ;;
esac
query=${address#"$record_url?"}
record_field=${query%%&*}
tail_part=${query#"$record_field"}
# The record, then "." and the game's answers in base64url, then "." and
# the player's public key (43 characters) and "." and the signature (86).
record=${record_field%%.*}
evidence=${record_field#"$record"}
[[ "$evidence" =~ ^\.A[A-Za-z0-9_-]+\.[A-Za-z0-9_-]{43}\.[A-Za-z0-9_-]{86}$ ]] \
    || hvx_fail "after the record the field holds [$evidence], expected \".A\" and the game's answers, the key and the signature in base64url"
# The key was made at this first registration, beside the score file, for
# the player alone.
key_file=$HVX_PROG_DIR/HVX.key
[ "$(stat -c %a "$key_file" 2>/dev/null)" = 600 ] \
    || hvx_fail "the key file [$key_file] is not there with mode 600: $(ls -l "$key_file" 2>&1)"
case "$tail_part" in
    "&4&$new_name&") ;;
    "&4&oldname$new_name&") hvx_fail "the name sent is [oldname$new_name]: the stored name was not selected when the dialog opened, so typing did not replace it" ;;
    *) hvx_fail "after the record the address holds [$tail_part], expected [&4&$new_name&] (mode 4, the typed name, an empty URL)" ;;
esac
[[ "$record" =~ ^[A-Z-]+$ ]] || hvx_fail "the record [$record] holds more than upper-case letters and \"-\""
[[ "$record" =~ ^[KTAWNEQHUCPX-]+$ ]] || hvx_fail "the record [$record] holds letters outside the scramble table"

# Unscrambled with the table of common/ScoreRecord.h: base - score, speed,
# base - rights, base - wrongs, hhmmss.
plain=$(printf '%s' "$record" | tr 'KTAWNEQHUCPX' '0123456789./')
IFS=/ read -r -a fields <<<"$plain"
[ "${#fields[@]}" = 5 ] || hvx_fail "the record [$record] reads [$plain]: ${#fields[@]} fields, expected 5"
for i in 0 2 3; do
    [[ "${fields[$i]}" =~ ^-?[0-9]+$ ]] || hvx_fail "field $((i + 1)) of the record [$plain] is no whole number"
done
# from_difference D: the value sent as 50000 - value.
from_difference()
{
    local d=$1 sign=1
    if [ "${d:0:1}" = - ]; then
        sign=-1
        d=${d#-}
    fi
    echo $((50000 - sign * 10#$d))
}
score=$(from_difference "${fields[0]}")
rights=$(from_difference "${fields[2]}")
wrongs=$(from_difference "${fields[3]}")
speed=${fields[1]}
stamp=${fields[4]}
hvx_note "record: score $score, speed $speed, right $rights, wrong $wrongs, time $stamp"
[ $((rights + wrongs)) = "$HVX_ANSWERS_SENT" ] \
    || hvx_fail "the record counts $rights right and $wrongs wrong answers, $HVX_ANSWERS_SENT were sent"
[ "$rights" = "$HVX_ANSWERS_SENT" ] && [ "$wrongs" = 0 ] \
    || hvx_fail "the record counts $rights right and $wrongs wrong, but every answer was right"
[ "$score" = "$expected_score" ] \
    || hvx_fail "the record's score is $score, the trace's answers make $expected_score"
[ "$speed" = "$expected_speed" ] \
    || hvx_fail "the record's speed is [$speed], expected [$expected_speed] ($HVX_ANSWERS_SENT answers over 299 s)"
[[ "$stamp" =~ ^([01][0-9]|2[0-3])[0-5][0-9][0-5][0-9]$ ]] \
    || hvx_fail "the record's time stamp [$stamp] is no hhmmss"
secs_of() { echo $((10#${1:0:2} * 3600 + 10#${1:2:2} * 60 + 10#${1:4:2})); }
# Seconds since sent_after, across midnight too.
since_sending() { echo $((($(secs_of "$1") - $(secs_of "$sent_after") + 86400) % 86400)); }
[ "$(since_sending "$stamp")" -le "$(since_sending "$sent_before")" ] \
    || hvx_fail "the record's time stamp [$stamp] does not lie between [$sent_after] and [$sent_before] (UTC), when it was sent"

# ---- After sending -----------------------------------------------------------
hvx_wait_window '^スコア登録$'
hvx_screenshot sent
hvx_key Return
hvx_wait_window_gone '^スコア登録$'
hvx_wait_window_gone 'スコア登録準備'

# The same score cannot be registered twice: Ctrl+R opens nothing. Ctrl+S
# then opens the ranking, which shows the keys do reach the dialog, and that
# Ctrl+R was handled before it.
hvx_focus_window 'ゲーム結果'
hvx_key ctrl+r
hvx_key ctrl+s
hvx_wait_unless_window 'スコア登録準備' 'Ctrl+R on the registered score' "second address for the opener" \
    hvx_has_lines "$HVX_OPEN_LOG" 2
[ "$(sed -n 2p "$HVX_OPEN_LOG")" = "$ranking_url" ] \
    || hvx_fail "Ctrl+S in the results opened [$(sed -n 2p "$HVX_OPEN_LOG")], expected [$ranking_url]"

hvx_key Escape
hvx_wait_window_gone 'ゲーム結果'
hvx_focus_game
hvx_quit_game

# ---- The score file ------------------------------------------------------------
# Four fields ended by form feeds; the new high score when the game beat 0,
# the 3-colour high score untouched, the name as sent, the empty URL as a blank.
hvx_expect_game_score_file "$dat" "$score" "$new_name"
hvx_expect_no_data_folder_score
[ "$(hvx_line_count "$HVX_OPEN_LOG")" = 2 ] \
    || hvx_fail "the opener was asked $(hvx_line_count "$HVX_OPEN_LOG") times, expected 2: $(paste -sd'|' "$HVX_OPEN_LOG")"
hvx_note "ok"
