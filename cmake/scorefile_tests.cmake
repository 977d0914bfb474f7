# Helper program for the score file tests: it saves in a loop until the
# test kills it, to show that an interrupted save leaves a whole file.
if(NOT HVX_BUILD_TESTS)
  return()
endif()

add_executable(scorefile_savehelper tests/score/savehelper_main.cpp)
target_link_libraries(scorefile_savehelper PRIVATE hvxcore)
set_target_properties(scorefile_savehelper PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# test_score is declared later (tests/CMakeLists.txt); once it exists, make
# it build the helper first and tell it where the helper is.
function(hvx_connect_scorefile_savehelper)
  if(TARGET test_score)
    add_dependencies(test_score scorefile_savehelper)
    target_compile_definitions(test_score PRIVATE
      HVX_SCOREFILE_SAVEHELPER="$<TARGET_FILE:scorefile_savehelper>")
  endif()
endfunction()
cmake_language(DEFER CALL hvx_connect_scorefile_savehelper)
