#!/usr/bin/env bash
# The game on an output of scale 2 (a high-density screen): its window keeps
# its size in the output's logical pixels (622 wide, as at scale 1), and the
# game hands the compositor buffers drawn at twice the resolution, so text
# and pictures are drawn sharp rather than stretched: with buffer scale 2,
# or, where Qt takes the compositor's fractional scale (wp_fractional_scale,
# Qt 6.5 and later), with buffers 1244 pixels wide shown at 622 through
# wp_viewporter.
# grim's picture of the output then has 2048 x 1536 pixels.
# Usage: wayland_scale2.sh path/to/huevex path/to/HVX.chm
# Skips (77) when sway, wtype, grim or Qt's Wayland plugin is missing. With
# HVX_SHOT_DIR set, pictures of the idle window and of a running game are
# saved there.
HVX_WL_SCALE=2
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

# The protocol messages the game exchanges with the compositor go to its log.
HVX_GAME_ENV="WAYLAND_DEBUG=1"
hvx_start_game
hvx_focus_game
wl_expect_window '^Huevex' 'Huevex !!!   Ver 2.00β [ 5分バージョン ]'

view=$(wl_view '^Huevex')
width=$(cut -f6 <<<"$view")
[ "$width" = 622 ] || hvx_fail "the window is $width logical pixels wide at scale 2, expected 622"
log=$HVX_WORK/game.log
if ! grep -q 'wl_surface@[0-9]*\.set_buffer_scale(2)' "$log"; then
    grep -q 'wp_fractional_scale_v1@[0-9]*\.preferred_scale(240)' "$log" \
        && grep -q 'wp_viewport@[0-9]*\.set_destination(622, ' "$log" \
        && grep -q 'create_buffer(new id wl_buffer@[0-9]*, [0-9]*, 1244, ' "$log" \
        || hvx_fail "the game set no buffer scale of 2 on its surfaces, nor drew 1244-pixel buffers for a fractional scale of 2: it draws at scale 1 and the compositor stretches it"
fi

screen=$(hvx_screen_file)
size=$(head -c 20 "$screen" | tr -s ' \n' ' ' | cut -d' ' -f2,3)
[ "$size" = "2048 1536" ] || hvx_fail "grim's picture of the output is $size pixels, expected 2048 1536"
hvx_screenshot scale2-idle

hvx_start_round
hvx_key Return
hvx_wait_trace answer 1
hvx_screenshot scale2-running
hvx_key Escape
hvx_wait_trace abort 1
hvx_quit_game
hvx_note "ok"
