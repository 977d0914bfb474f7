#!/usr/bin/env bash
# A whole short study run from the command line (huevex --study FILE
# --participant ID) in a real Xvfb and played with real keys (XTest): the
# instructions, a practice round with its feedback, two test blocks with a
# break, the end page. Every trial must be in the session's files with its
# onset from the X server's Present extension and a reaction time that is
# the key's own time stamp (the server's, whole ms) minus that onset: no
# earlier than the key was sent. Where the server gave no Present answer in
# time, or handled a key more than a second after its stamp (a busy
# machine), the program's own fallbacks must say so, with at least one
# onset from Present and one key timed by its stamp. The program ends with 0 when Esc closes the
# end page. A second session killed after three trials keeps them and reads
# back as incomplete. The BIDS validator finds no error in the two
# sessions' BIDS output. The game then started as usual, with no game
# played, opens its statistics window on the study sessions and reads both.
# HVX_SHOT_DIR keeps pictures of the instructions, a trial, the end page and
# the statistics window's study sessions.
# Usage: x11_study.sh path/to/huevex path/to/HVX.chm NPM_CACHE
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/frame_probe_lib.sh"
source "$(dirname "$0")/study_lib.sh"
npm_cache=$3
hvx_init "$1" "$2"

# study_press KEY: sends KEY through XTest and prints when it went.
study_press()
{
    local sent
    sent=$(probe_now_ns)
    hvx_key "$1"
    echo "$sent"
}

study_write_protocol window
study_start
hvx_give_focus
study_play
study_check x-present "$PROBE_X_REASONS" 1
study_close
study_kill_mid_block
bash "$(dirname "$0")/../study/bids_validator.sh" --dataset "$(study_folder)/bids" "$npm_cache" >"$HVX_WORK/validator.log" 2>&1 \
    || hvx_fail "the BIDS output of the played sessions: $(tail -n 20 "$HVX_WORK/validator.log")"
hvx_note "$(tail -n 1 "$HVX_WORK/validator.log") from the validator on the played sessions' BIDS output"

stats='^成績と統計$'
HVX_GAME_ARGS=()
hvx_start_game
hvx_focus_game
hvx_key ctrl+t
hvx_wait_window "$stats"
hvx_wait_trace stats-studies-end 1
# Only for the picture: the list is drawn just after it is read.
[ -z "${HVX_SHOT_DIR:-}" ] || sleep 0.3
hvx_screenshot study-stats
hvx_focus_window "$stats"
hvx_key Escape
hvx_wait_window_gone "$stats"
hvx_focus_game
hvx_quit_game
hvx_note "ok"
