# The history's timing figures (save of one game, the list of 10,000 games):
# a measurement, not a test, built only on demand:
#   cmake --build <dir> --target hvx_history_bench && <dir>/benchmarks/hvx_history_bench
add_executable(hvx_history_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/benchmarks/history_bench.cpp)
target_link_libraries(hvx_history_bench PRIVATE hvxcore)
target_compile_options(hvx_history_bench PRIVATE -Wall -Wextra)
set_target_properties(hvx_history_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)

# Helper program for the history tests: it saves games in a loop until the
# test kills it, to show that an interrupted save leaves no half game.
if(NOT HVX_BUILD_TESTS)
  return()
endif()

add_executable(history_savehelper ${CMAKE_SOURCE_DIR}/tests/score/history_savehelper_main.cpp)
target_link_libraries(history_savehelper PRIVATE hvxcore)
set_target_properties(history_savehelper PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# test_score is declared later (tests/CMakeLists.txt); once it exists, make
# it build the helper first and tell it where the helper is.
function(hvx_connect_history_savehelper)
  if(TARGET test_score)
    add_dependencies(test_score history_savehelper)
    target_compile_definitions(test_score PRIVATE
      HVX_HISTORY_SAVEHELPER="$<TARGET_FILE:history_savehelper>")
  endif()
endfunction()
cmake_language(DEFER CALL hvx_connect_history_savehelper)
