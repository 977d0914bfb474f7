# Fuzzing of the score file reader with libFuzzer.
#
# libFuzzer comes with clang, while the game itself is built with the main
# compiler (g++). So the fuzzer is a small CMake project of its own, built
# with clang++ as an external project, and ctest runs it for a short while
# (test scorefile_fuzz) starting from the seed files in tests/scores/fuzz_seeds.
# Without a usable clang++ the test is still there but reports itself skipped.
# A sanitizer build leaves it out: the fuzzer carries its own sanitizers and
# the normal build already runs it.
if(NOT HVX_BUILD_TESTS OR HVX_SANITIZE)
  return()
endif()

set(HVX_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
set(HVX_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined)
find_program(HVX_FUZZ_CXX NAMES clang++ clang++-16 clang++-15 clang++-14
  DOC "clang++ for the libFuzzer targets")

# clang alone is not enough: the fuzzer and sanitizer runtimes come in a
# separate package on Debian. Try linking a tiny fuzzer once per compiler.
set(_hvx_fuzz_skip "")
if(NOT HVX_FUZZ_CXX)
  set(_hvx_fuzz_skip "clang++ was not found")
else()
  if(NOT HVX_FUZZ_CHECKED_CXX STREQUAL HVX_FUZZ_CXX)
    set(_check ${HVX_FUZZ_DIR}/check)
    file(WRITE ${_check}/check.cpp
      "#include <cstddef>\n#include <cstdint>\n"
      "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${HVX_FUZZ_CXX} ${HVX_FUZZ_FLAGS} check.cpp -o check
      WORKING_DIRECTORY ${_check}
      RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
      set(HVX_FUZZ_WORKS ON CACHE INTERNAL "")
    else()
      set(HVX_FUZZ_WORKS OFF CACHE INTERNAL "")
    endif()
    set(HVX_FUZZ_CHECKED_CXX ${HVX_FUZZ_CXX} CACHE INTERNAL "")
  endif()
  if(NOT HVX_FUZZ_WORKS)
    set(_hvx_fuzz_skip "${HVX_FUZZ_CXX} cannot link with ${HVX_FUZZ_FLAGS} (is libclang-rt-NN-dev installed?)")
  endif()
endif()

if(_hvx_fuzz_skip)
  message(STATUS "Score file fuzzing skipped: ${_hvx_fuzz_skip}")
  add_test(NAME scorefile_fuzz
    COMMAND ${CMAKE_COMMAND} -E echo "scorefile_fuzz skipped: ${_hvx_fuzz_skip}")
  set_tests_properties(scorefile_fuzz PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
  return()
endif()

# The fuzzer's own project: the reader and what it uses, plus the entry point.
file(CONFIGURE OUTPUT ${HVX_FUZZ_DIR}/project/CMakeLists.txt @ONLY CONTENT [[
cmake_minimum_required(VERSION 3.25)
project(HuevexFuzz LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(Qt6 REQUIRED COMPONENTS Core)

add_executable(scorefile_fuzz
  ${HVX_SOURCE_DIR}/tests/scores/scorefile_fuzz.cpp
  ${HVX_SOURCE_DIR}/scores/ScoreFile.cpp
  ${HVX_SOURCE_DIR}/common/AtomicFile.cpp
  ${HVX_SOURCE_DIR}/common/ShiftJis.cpp)
target_include_directories(scorefile_fuzz PRIVATE ${HVX_SOURCE_DIR})
set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
target_compile_options(scorefile_fuzz PRIVATE ${flags} -g -O1 -fno-omit-frame-pointer)
target_link_options(scorefile_fuzz PRIVATE ${flags})
target_link_libraries(scorefile_fuzz PRIVATE Qt6::Core)
]])

include(ExternalProject)
ExternalProject_Add(scorefile_fuzz_build
  SOURCE_DIR ${HVX_FUZZ_DIR}/project
  BINARY_DIR ${HVX_FUZZ_DIR}/build
  PREFIX ${HVX_FUZZ_DIR}/ep
  CMAKE_CACHE_ARGS
    -DCMAKE_CXX_COMPILER:FILEPATH=${HVX_FUZZ_CXX}
    -DCMAKE_BUILD_TYPE:STRING=
    -DHVX_SOURCE_DIR:PATH=${CMAKE_SOURCE_DIR}
    -DQt6_DIR:PATH=${Qt6_DIR}
    -DCMAKE_PREFIX_PATH:STRING=${CMAKE_PREFIX_PATH}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${HVX_FUZZ_DIR}/build/scorefile_fuzz)

# New inputs the fuzzer finds go to a corpus folder in the build tree, never
# into the committed seeds; crash inputs land in artifacts/.
file(MAKE_DIRECTORY ${HVX_FUZZ_DIR}/corpus ${HVX_FUZZ_DIR}/artifacts)
add_test(NAME scorefile_fuzz
  COMMAND ${HVX_FUZZ_DIR}/build/scorefile_fuzz
    -runs=100000 -max_total_time=20 -max_len=512 -timeout=10
    -artifact_prefix=${HVX_FUZZ_DIR}/artifacts/
    ${HVX_FUZZ_DIR}/corpus ${CMAKE_SOURCE_DIR}/tests/scores/fuzz_seeds
  WORKING_DIRECTORY ${HVX_FUZZ_DIR})
