# The game's folders are libraries of their own, each naming the libraries
# it builds on (one CMakeLists.txt a folder). Two checks hold a library to
# what it names:
#
# - The compiler: a library's include path holds its own headers and those
#   of the libraries it names, and nothing else. hvx_headers links each of a
#   library's headers (those among its sources) into an include folder of
#   the library's own, under the name it is included by ("scores/History.h"),
#   and that folder is all the library shows to what links it. An include
#   against the layers' order (game/ including a header of scores/) does not
#   compile, whether the header holds a call, an inline function, a template
#   or a struct.
# - The linker: hvx_layer_check links every object of the library, with the
#   libraries it names and nothing else, into a program that does nothing.
#   A call into a library it does not name leaves a symbol no named library
#   defines, and the build fails there, even where the game itself would
#   link by chance.
#
# hvx_library gives a folder's library both, and the warnings.
function(hvx_library target)
  hvx_headers(${target})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  hvx_layer_check(${target})
endfunction()

# hvx_headers(target [BASE folder]): the include folder of target's headers,
# each named by its path below BASE (the project's root by default).
function(hvx_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASE" "")
  if(NOT arg_BASE)
    set(arg_BASE "${PROJECT_SOURCE_DIR}")
  endif()
  cmake_path(NORMAL_PATH arg_BASE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(root "${CMAKE_BINARY_DIR}/layers/${target}")
  # Made afresh at each configure, so that a header a library no longer
  # lists is no longer seen through its folder.
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.h$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    cmake_path(NORMAL_PATH source)
    cmake_path(IS_PREFIX arg_BASE "${source}" NORMALIZE inside)
    if(NOT inside)
      continue() # a header the build writes has a folder of its own
    endif()
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${arg_BASE}" OUTPUT_VARIABLE named)
    cmake_path(GET named PARENT_PATH folder)
    file(MAKE_DIRECTORY "${root}/${folder}")
    file(CREATE_LINK "${source}" "${root}/${named}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

function(hvx_layer_check target)
  add_executable(${target}_layer_check ${PROJECT_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(${target}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  set_target_properties(${target}_layer_check PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_checks AUTOMOC OFF)
endfunction()
