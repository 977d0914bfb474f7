#!/usr/bin/env bash
# A whole short study run from the command line (huevex --study FILE
# --participant ID) as a native Wayland client covering the screen of a
# private headless sway, played with keys through the virtual-keyboard
# protocol, each stamped with the sender's own CLOCK_MONOTONIC reading as
# a keyboard's would be. Every trial must be in the session's files, and
# its reaction time must be exactly that stamp minus the onset the window
# traced, unless the program refused the stamp as more than a second old
# when it handled the key (then it says so), with one key at least timed by
# its stamp. The onsets are the compositor's presentation times where it
# gives them, else the frames' hand-over with the compositor's part as the
# reason (Debian 12's sway gives none on its headless back end).
# HVX_SHOT_DIR keeps pictures of the instructions, a trial and the end page.
# Usage: wayland_study.sh path/to/huevex path/to/HVX.chm path/to/hvx_wl_key_sender
# Skips (77) when sway, wtype, grim or Qt's Wayland plugin is missing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../x11/frame_probe_lib.sh"
source "$(dirname "$0")/../x11/study_lib.sh"
[ $# -eq 3 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm path/to/hvx_wl_key_sender"
hvx_init "$1" "$2"
[ -x "$3" ] || hvx_fail "the key sender is not there or not executable: $3"
cp "$3" "$HVX_WORK/bin/hvx_wl_key_sender"
wl_give "$HVX_WORK/bin/hvx_wl_key_sender"

# study_press KEY: sends KEY stamped with the sender's clock and prints when
# it went (ns) and its stamp (ms).
study_press()
{
    printf '0 %s\n' "$1" | wl_run "$HVX_WORK/bin/hvx_wl_key_sender" --lead 5 "$HVX_WORK/press.txt" \
        || hvx_fail "the key sender failed"
    # press <us> <key> <stamp ms>
    awk '{ print $2 "000", $4 }' "$HVX_WORK/press.txt"
}

study_write_protocol
study_start
hvx_focus_window '^Huevex! 研究モード - 色と言葉の一致判断テスト$'
study_play
study_check wayland-presentation "$PROBE_WAYLAND_REASONS" 0
study_close
hvx_note "ok"
