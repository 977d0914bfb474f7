# Compiles the help file HVX.chm from the sources in this folder.
# Run by the build as a script (cmake -P) with these variables:
#   HELP_SOURCE_DIR  this folder
#   HELP_STAGE_DIR   scratch folder under the build tree; emptied first
#   HELP_OUTPUT      where HVX.chm goes (beside the program)
#   CHMCMD, ICONV    the tools
#
# The sources are written in UTF-8. CHM viewers read the table of contents,
# the index and the window title in the code page of the help file's language,
# which for Japanese (0x411) is Shift-JIS (CP932), so every text file is
# converted to CP932 in the staging folder before chmcmd sees it, and each
# page's charset declaration is changed to match.

cmake_minimum_required(VERSION 3.25)

foreach(var HELP_SOURCE_DIR HELP_STAGE_DIR HELP_OUTPUT CHMCMD ICONV)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "compile_help.cmake: ${var} is not set")
  endif()
endforeach()

set(utf8_meta "<meta charset=\"utf-8\">")
set(sjis_meta "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">")

file(REMOVE_RECURSE "${HELP_STAGE_DIR}")
file(MAKE_DIRECTORY "${HELP_STAGE_DIR}")

file(GLOB sources RELATIVE "${HELP_SOURCE_DIR}"
  "${HELP_SOURCE_DIR}/*.html" "${HELP_SOURCE_DIR}/*.css"
  "${HELP_SOURCE_DIR}/*.hhp" "${HELP_SOURCE_DIR}/*.hhc" "${HELP_SOURCE_DIR}/*.hhk")
if(NOT sources)
  message(FATAL_ERROR "compile_help.cmake: no help sources in ${HELP_SOURCE_DIR}")
endif()

foreach(name IN LISTS sources)
  file(READ "${HELP_SOURCE_DIR}/${name}" text)
  if(name MATCHES "\\.html$")
    string(FIND "${text}" "${utf8_meta}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: every page must declare ${utf8_meta}")
    endif()
    string(REPLACE "${utf8_meta}" "${sjis_meta}" text "${text}")
  endif()
  file(WRITE "${HELP_STAGE_DIR}/${name}.utf8" "${text}")
  execute_process(
    COMMAND "${ICONV}" -f UTF-8 -t CP932 "${HELP_STAGE_DIR}/${name}.utf8"
    OUTPUT_FILE "${HELP_STAGE_DIR}/${name}"
    ERROR_VARIABLE iconv_error
    RESULT_VARIABLE iconv_result)
  if(NOT iconv_result EQUAL 0)
    message(FATAL_ERROR "${name}: cannot be written in Shift-JIS (CP932); "
      "replace the characters that CP932 lacks (for example 〜 → ～, − → －, — → ―).\n${iconv_error}")
  endif()
  file(REMOVE "${HELP_STAGE_DIR}/${name}.utf8")
endforeach()

execute_process(
  COMMAND "${CHMCMD}" HVX.hhp
  WORKING_DIRECTORY "${HELP_STAGE_DIR}"
  OUTPUT_VARIABLE chm_output
  ERROR_VARIABLE chm_output
  RESULT_VARIABLE chm_result)

# chmcmd reports missing files and broken links as warnings or errors but may
# still exit with 0; a help file with a dead link is not good enough to ship.
if(NOT chm_result EQUAL 0 OR chm_output MATCHES "[Ee]rror|[Ww]arning|[Ee]xception")
  message(FATAL_ERROR "chmcmd failed on HVX.hhp (exit ${chm_result}):\n${chm_output}")
endif()

set(built "${HELP_STAGE_DIR}/HVX.chm")
if(NOT EXISTS "${built}")
  message(FATAL_ERROR "chmcmd did not write ${built}:\n${chm_output}")
endif()
file(SIZE "${built}" built_size)
if(built_size EQUAL 0)
  message(FATAL_ERROR "chmcmd wrote an empty ${built}:\n${chm_output}")
endif()

get_filename_component(output_dir "${HELP_OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(COPY_FILE "${built}" "${HELP_OUTPUT}")
