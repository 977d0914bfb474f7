# Tests that start the real program in a private Xvfb server and drive it
# with xdotool: keys and the trace file, the score file beside the program,
# and the links opened through xdg-open. Run them alone with: ctest -L x11
# Each script gets the program and the help file built beside it, and copies
# both into a folder of its own, so nothing is written into the build tree.

find_program(HVX_BASH bash REQUIRED)

foreach(hvx_x11_test x11_game_keys x11_score_file x11_links)
  add_test(NAME ${hvx_x11_test}
    COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/${hvx_x11_test}.sh"
      "$<TARGET_FILE:huevex>" "$<TARGET_FILE_DIR:huevex>/HVX.chm")
  set_tests_properties(${hvx_x11_test} PROPERTIES
    TIMEOUT 120
    LABELS x11)
endforeach()
