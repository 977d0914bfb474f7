# Tests that start the real program in a private Xvfb server and drive it
# with xdotool: keys and the trace file, the score file beside the program,
# the links opened through xdg-open, a game through the results dialog to
# the web ranking registration (with and without a browser to start), and a
# storm of random keys. Run them alone with: ctest -L x11
# Each script gets the program and the help file built beside it, and copies
# both into a folder of its own, so nothing is written into the build tree.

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
  hvx_add_x11_test(${hvx_x11_test} 120)
endforeach()

# These play a game to its end (about 15 s after Tab's jump) or send
# thousands of keys, so they get more time.
foreach(hvx_x11_test x11_results_register x11_no_browser x11_key_storm)
  hvx_add_x11_test(${hvx_x11_test} 150)
endforeach()

# A game registered in the real ranking service, through the confirmation
# page and the form, to the ranking. The script makes a network namespace of
# its own for the game's fixed localhost:8080 addresses, and skips (77) when
# it cannot.
add_test(NAME x11_ranking_end_to_end
  COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/x11_ranking_end_to_end.sh"
    "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm" "$<TARGET_FILE:huevex-ranking>")
set_tests_properties(x11_ranking_end_to_end PROPERTIES
  TIMEOUT 150
  LABELS x11
  SKIP_RETURN_CODE 77)
