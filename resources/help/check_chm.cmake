# Checks a built HVX.chm (cmake -P, run by the helpfile_contents test):
#   CHM      path of the help file beside the program
#   MEMBERS  comma-separated names of the files that must be inside it
#
# A CHM file is an ITSF archive whose directory lists its members by name in
# plain bytes, and whose #SYSTEM record (stored uncompressed) holds the
# language and the title, so all of this can be read without decompressing.

cmake_minimum_required(VERSION 3.25)

set(problems "")

if(NOT DEFINED CHM OR NOT EXISTS "${CHM}")
  message(FATAL_ERROR "help file not found: '${CHM}'")
endif()
file(READ "${CHM}" hex HEX)

# Finds needle in the hex text at a whole-byte position.
function(hex_contains hay needle result)
  set(from 0)
  while(TRUE)
    string(SUBSTRING "${hay}" ${from} -1 rest)
    string(FIND "${rest}" "${needle}" at)
    if(at EQUAL -1)
      set(${result} FALSE PARENT_SCOPE)
      return()
    endif()
    math(EXPR at "${from} + ${at}")
    math(EXPR odd "${at} % 2")
    if(odd EQUAL 0)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    math(EXPR from "${at} + 1")
  endwhile()
endfunction()

string(SUBSTRING "${hex}" 0 8 signature)
if(NOT signature STREQUAL "49545346")
  list(APPEND problems "does not start with the ITSF signature (found ${signature})")
endif()

# Language of the archive header, little-endian at offset 0x14: 0x0411 Japanese,
# which tells viewers to read the contents and index as Shift-JIS.
string(SUBSTRING "${hex}" 40 8 language)
if(NOT language STREQUAL "11040000")
  list(APPEND problems "language is not Japanese 0x0411 (found ${language})")
endif()

string(REPLACE "," ";" members "${MEMBERS}")
if(NOT members)
  list(APPEND problems "no member names were given to look for")
endif()
foreach(name IN LISTS members)
  string(HEX "/${name}" name_hex)
  hex_contains("${hex}" "${name_hex}" found)
  if(NOT found)
    list(APPEND problems "member /${name} is missing")
  endif()
endforeach()

# The title "Huevex! ヘルプ" in Shift-JIS: proves the Japanese text was
# converted and survived compilation.
hex_contains("${hex}" "48756576657821208377838b8376" found)
if(NOT found)
  list(APPEND problems "the Shift-JIS title 'Huevex! ヘルプ' is missing")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${CHM}:\n  ${text}")
endif()
list(LENGTH members count)
message(STATUS "${CHM}: ITSF, Japanese, title present, ${count} members present")
