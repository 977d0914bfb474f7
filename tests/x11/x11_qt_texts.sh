#!/usr/bin/env bash
# Qt's own texts in a real X server: runs the test program qt_texts_test
# (message box buttons, the save dialog, the edit fields' context menus) in
# a private Xvfb on the xcb platform.
# Usage: x11_qt_texts.sh path/to/huevex path/to/HVX.chm path/to/test_x11_qt_texts
source "$(dirname "$0")/lib.sh"
[ $# -eq 3 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm path/to/test_x11_qt_texts"
tests=$3
[ -x "$tests" ] || hvx_fail "the test program is not there: $tests"
hvx_init "$1" "$2"
# The environment the game gets (hvx_x11_env): no style, scale, font or
# language of the caller's desktop changes what is measured, and Qt's file
# dialog keeps its settings in the private home.
hvx_x11_env
env -i "${HVX_X11_ENV[@]}" PATH=/usr/bin:/bin HVX_SHOT_DIR="${HVX_SHOT_DIR:-}" "$tests" \
    || hvx_fail "Qt's own texts are not all Japanese (see above)"
hvx_note "message boxes, the save dialog and the context menus speak Japanese"
