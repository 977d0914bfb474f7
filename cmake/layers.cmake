# The game's folders are libraries of their own, each naming the libraries
# it builds on (one CMakeLists.txt a folder). hvx_library gives a folder's
# library what they all share: the project's root on the include path (so
# that headers are named by folder, "scores/History.h"), the warnings, and a
# check that the library needs nothing beyond what it names.
#
# The check links every object of the library, with the libraries it names
# and nothing else, into a program that does nothing. A call into a folder
# the library does not name (an include against the layers' order, such as
# game/ calling into scores/) leaves a symbol no named library defines, and
# the build fails there, even where the game itself would link by chance.
function(hvx_library target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  hvx_layer_check(${target})
endfunction()

function(hvx_layer_check target)
  add_executable(${target}_layer_check ${PROJECT_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(${target}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  set_target_properties(${target}_layer_check PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_checks AUTOMOC OFF)
endfunction()
