# Tests that run the real program as a native Wayland client in a private
# headless sway (its headless back end and pixman renderer, no Xwayland),
# with keys through the virtual-keyboard protocol (wtype), pictures taken
# with grim and window titles and app ids read from sway's tree: every
# window's caption and app id, a whole game to the registration and the
# statistics window, and an output of scale 2. Run them alone with:
# ctest -L wayland
# Each script skips (77) when sway, wtype, grim or Qt's Wayland plugin is
# missing. Under root, the compositor and the game run as "nobody". As with
# the X tests, each wait is bounded by HVX_WAIT (90 s by default) and the
# time-outs lie above a busy run plus one such bound.

function(hvx_add_wayland_test name timeout)
  add_test(NAME ${name}
    COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/${name}.sh"
      "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${timeout}
    LABELS wayland
    SKIP_RETURN_CODE 77)
endfunction()

hvx_add_wayland_test(wayland_scale2 300)
# These play a game to its end (about 15 s after Tab's jump).
hvx_add_wayland_test(wayland_captions 400)
hvx_add_wayland_test(wayland_game 400)
set_tests_properties(wayland_captions wayland_game PROPERTIES COST 20)

# Answers valued by the key presses' own time stamps, which a virtual
# keyboard of benchmarks/ (hvx_wl_key_sender) sets; it is built with the
# tests for this where the Wayland client library is found.
if(TARGET hvx_wl_key_sender)
  set_target_properties(hvx_wl_key_sender PROPERTIES EXCLUDE_FROM_ALL OFF)
  add_test(NAME wayland_key_stamps
    COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/wayland_key_stamps.sh"
      "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:hvx_wl_key_sender>")
  set_tests_properties(wayland_key_stamps PROPERTIES
    TIMEOUT 300
    LABELS wayland
    SKIP_RETURN_CODE 77)

  # Frame onsets from the compositor's presentation feedback, and the keys'
  # own stamps on the same clock, in a window of their own (hvx_frame_probe).
  add_test(NAME wayland_frame_timing
    COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/wayland_frame_timing.sh"
      "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:hvx_frame_probe>"
      "$<TARGET_FILE:hvx_wl_key_sender>")
  # A whole short study from the command line, played with stamped keys.
  add_test(NAME wayland_study
    COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/wayland_study.sh"
      "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:hvx_wl_key_sender>")
  set_tests_properties(wayland_study PROPERTIES
    TIMEOUT 400
    LABELS wayland
    SKIP_RETURN_CODE 77)

  set_tests_properties(wayland_frame_timing PROPERTIES
    TIMEOUT 300
    LABELS wayland
    SKIP_RETURN_CODE 77)
endif()

# Frame onsets from a compositor that answers presentation feedback, on a
# clock other than the monotonic one: weston's headless back end. Skips (77)
# when weston is not installed.
add_test(NAME wayland_presentation_weston
  COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/wayland_presentation_weston.sh"
    "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:hvx_frame_probe>")
set_tests_properties(wayland_presentation_weston PROPERTIES
  TIMEOUT 300
  LABELS wayland
  SKIP_RETURN_CODE 77)
