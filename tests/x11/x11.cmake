# Tests that start the real program in a private Xvfb server and drive it
# with xdotool: keys and the trace file, the score file beside the program,
# the links opened through xdg-open, a game through the results dialog to
# the web ranking registration (with and without a browser to start), a
# storm of random keys, every window's title, and F1 opening the help in a
# real viewer. Run them alone with: ctest -L x11
# Each script gets the program and the help file built beside it, and copies
# both into a folder of its own, so nothing is written into the build tree.
# Each wait in a script is bounded by HVX_WAIT (90 s by default, lib.sh): the
# time-outs below lie above a run on a busy machine plus one such bound, so
# that a hang is told by the script's own message.

find_program(HVX_BASH bash REQUIRED)

function(hvx_add_x11_test name timeout)
  add_test(NAME ${name}
    COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/${name}.sh"
      "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${timeout}
    LABELS x11)
endfunction()

foreach(hvx_x11_test x11_game_keys x11_score_file x11_links)
  hvx_add_x11_test(${hvx_x11_test} 300)
endforeach()

# These play a game to its end (about 15 s after Tab's jump) or send
# thousands of keys, so they get more time. x11_captions checks the title
# and WM_CLASS of each window on the way.
foreach(hvx_x11_test x11_results_register x11_no_browser x11_key_storm x11_captions)
  hvx_add_x11_test(${hvx_x11_test} 400)
endforeach()

# A game registered in the real ranking service, through the confirmation
# page and the form, to the ranking. The script makes a network namespace of
# its own for the game's fixed localhost:8080 addresses, and skips (77) when
# it cannot.
add_test(NAME x11_ranking_end_to_end
  COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/x11_ranking_end_to_end.sh"
    "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:huevex-ranking>")
set_tests_properties(x11_ranking_end_to_end PROPERTIES
  TIMEOUT 400
  LABELS x11
  SKIP_RETURN_CODE 77)

# F1 with the real opener and the real help viewer: xdg-open from the
# caller's PATH opens HVX.chm in kchmviewer. Skips (77) when xdg-open or
# kchmviewer is not installed.
hvx_add_x11_test(x11_help_viewer 300)
set_tests_properties(x11_help_viewer PROPERTIES SKIP_RETURN_CODE 77)

# The statistics window (Ctrl+T) before any game, after a game played with
# real keys (its answers exported through the real save dialog), and over
# 2,000 stored games, which hvx_history_fill (benchmarks/) makes; the filler
# is built with the tests for this. Filling and opening 2,000 games in the
# sanitizer build, with the other tests running beside it, takes a few
# minutes: the time-out only stops a hung run.
if(TARGET hvx_history_fill)
  set_target_properties(hvx_history_fill PROPERTIES EXCLUDE_FROM_ALL OFF)
  add_test(NAME x11_stats_window
    COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/x11_stats_window.sh"
      "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:hvx_history_fill>")
  set_tests_properties(x11_stats_window PROPERTIES
    TIMEOUT 600
    LABELS x11)
endif()

# Qt's own texts (message box buttons, the file dialog, context menus) in
# Japanese, read from the real widgets in a real X server.
add_executable(test_x11_qt_texts ${CMAKE_CURRENT_LIST_DIR}/qt_texts_test.cpp)
target_link_libraries(test_x11_qt_texts PRIVATE hvxtestsupport GTest::gtest)
hvx_test_sources(test_x11_qt_texts)
add_test(NAME x11_qt_texts
  COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/x11_qt_texts.sh"
    "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:test_x11_qt_texts>")
set_tests_properties(x11_qt_texts PROPERTIES TIMEOUT 300 LABELS x11)

# The longest tests start first (ctest runs higher costs earlier), so that
# the short ones fill the time they spend waiting for the game's clock.
set_tests_properties(x11_key_storm PROPERTIES COST 35)
set_tests_properties(x11_results_register x11_no_browser x11_captions x11_ranking_end_to_end
  PROPERTIES COST 20)
if(TARGET hvx_history_fill)
  set_tests_properties(x11_stats_window PROPERTIES COST 50)
endif()

# The windows' texts fit their controls with the fonts installed here,
# measured from the real widgets in a real X server.
add_executable(test_x11_text_fit
  ${CMAKE_CURRENT_LIST_DIR}/text_fit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFit.h)
target_link_libraries(test_x11_text_fit PRIVATE hvxtestsupport GTest::gtest)
hvx_test_sources(test_x11_text_fit)
add_test(NAME x11_text_fit
  COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/x11_text_fit.sh"
    "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:test_x11_text_fit>")
set_tests_properties(x11_text_fit PROPERTIES TIMEOUT 300 LABELS x11)

# Frame onsets from the X server's Present extension, and key stamps on the
# same clock, in a window of their own (hvx_frame_probe).
add_test(NAME x11_frame_timing
  COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/x11_frame_timing.sh"
    "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:hvx_frame_probe>")
set_tests_properties(x11_frame_timing PROPERTIES TIMEOUT 300 LABELS x11)

# A whole short study from the command line, played with real keys; its
# onsets from the X Present extension. Its BIDS output goes through the
# validator the study tests fetch into tests/npm.
add_test(NAME x11_study
  COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/x11_study.sh"
    "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "${CMAKE_BINARY_DIR}/tests/npm")
set_tests_properties(x11_study PROPERTIES TIMEOUT 500 LABELS x11)
