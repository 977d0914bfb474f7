# The game's help file HVX.chm, compiled with chmcmd (Free Pascal's CHM
# compiler) from the UTF-8 sources in resources/help and placed beside the
# program, where the game looks for it.
#
# The sources are staged under the build tree (converted to Shift-JIS there,
# see resources/help/compile_help.cmake), so the source tree stays clean.

find_program(HVX_CHMCMD chmcmd)
if(NOT HVX_CHMCMD)
  message(FATAL_ERROR
    "chmcmd was not found; it compiles the help file HVX.chm. "
    "Run scripts/deps.sh to install it (Debian package fp-utils).")
endif()

find_program(HVX_ICONV iconv)
if(NOT HVX_ICONV)
  message(FATAL_ERROR
    "iconv was not found; it converts the help sources to Shift-JIS. "
    "Run scripts/deps.sh (Debian package libc-bin).")
endif()

get_filename_component(HVX_HELP_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../resources/help" ABSOLUTE)
file(GLOB HVX_HELP_SOURCES CONFIGURE_DEPENDS
  "${HVX_HELP_SOURCE_DIR}/*.html" "${HVX_HELP_SOURCE_DIR}/*.css"
  "${HVX_HELP_SOURCE_DIR}/*.hhp" "${HVX_HELP_SOURCE_DIR}/*.hhc" "${HVX_HELP_SOURCE_DIR}/*.hhk")

# A custom command's OUTPUT cannot name $<TARGET_FILE_DIR:huevex>, so work out
# the same folder from the target's properties: its runtime output directory,
# or else the binary folder it was defined in, plus the configuration's
# subfolder with a multi-configuration generator. The helpfile_contents test
# looks for the file at $<TARGET_FILE_DIR:huevex> and so checks this agrees.
get_target_property(HVX_HELP_OUTPUT_DIR huevex RUNTIME_OUTPUT_DIRECTORY)
if(NOT HVX_HELP_OUTPUT_DIR)
  get_target_property(HVX_HELP_OUTPUT_DIR huevex BINARY_DIR)
endif()
get_property(hvx_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(hvx_multi_config AND NOT HVX_HELP_OUTPUT_DIR MATCHES "\\$<")
  string(APPEND HVX_HELP_OUTPUT_DIR "/$<CONFIG>")
endif()
set(HVX_HELP_CHM "${HVX_HELP_OUTPUT_DIR}/HVX.chm")

add_custom_command(
  OUTPUT "${HVX_HELP_CHM}"
  COMMAND "${CMAKE_COMMAND}"
    "-DHELP_SOURCE_DIR=${HVX_HELP_SOURCE_DIR}"
    "-DHELP_STAGE_DIR=${CMAKE_BINARY_DIR}/helpfile"
    "-DHELP_OUTPUT=${HVX_HELP_CHM}"
    "-DCHMCMD=${HVX_CHMCMD}"
    "-DICONV=${HVX_ICONV}"
    -P "${HVX_HELP_SOURCE_DIR}/compile_help.cmake"
  DEPENDS ${HVX_HELP_SOURCES} "${HVX_HELP_SOURCE_DIR}/compile_help.cmake"
  COMMENT "Compiling the help file HVX.chm"
  VERBATIM)

add_custom_target(helpfile ALL DEPENDS "${HVX_HELP_CHM}")
add_dependencies(huevex helpfile)

if(HVX_BUILD_TESTS)
  enable_testing()
  # Every source file that goes into the help file must be found in it.
  set(hvx_help_members "")
  foreach(src IN LISTS HVX_HELP_SOURCES)
    get_filename_component(name "${src}" NAME)
    if(NOT name MATCHES "\\.hhp$")
      list(APPEND hvx_help_members "${name}")
    endif()
  endforeach()
  list(JOIN hvx_help_members "," hvx_help_members)
  add_test(NAME helpfile_contents
    COMMAND "${CMAKE_COMMAND}"
      "-DCHM=$<TARGET_FILE_DIR:huevex>/HVX.chm"
      "-DMEMBERS=${hvx_help_members}"
      -P "${HVX_HELP_SOURCE_DIR}/check_chm.cmake")
endif()
