#!/usr/bin/env bash
# The texts of the main window, the version dialog and the results dialog
# fit their controls with the fonts installed here: runs the test program
# text_fit_test in a private Xvfb on the xcb platform. With HVX_SHOT_DIR set,
# it also leaves a screenshot of each window there.
# Usage: x11_text_fit.sh path/to/huevex path/to/HVX.chm path/to/test_x11_text_fit
source "$(dirname "$0")/lib.sh"
[ $# -eq 3 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm path/to/test_x11_text_fit"
tests=$3
[ -x "$tests" ] || hvx_fail "the test program is not there: $tests"
hvx_init "$1" "$2"
# The environment the game gets (hvx_x11_env): no style, scale, font or
# language of the caller's desktop changes what is measured, and Qt's file
# dialog keeps its settings in the private home.
hvx_x11_env
env -i "${HVX_X11_ENV[@]}" PATH=/usr/bin:/bin HVX_SHOT_DIR="${HVX_SHOT_DIR:-}" "$tests" \
    || hvx_fail "a text is cut by its control (see above)"
hvx_note "the windows' texts fit their controls"
