# Installing the game like any other desktop program:
#
#   <libdir>/huevex/huevex      the program, with its help file HVX.chm beside
#   <libdir>/huevex/HVX.chm     it, where the game looks for it
#   <libdir>/huevex/libhuevex-stats.so   the charts of the statistics window,
#                               loaded from the program's folder on first use
#   <libdir>/huevex/studies/colour-word-matching.json   the example study
#                               protocol, beside the program as in the build tree
#   <bindir>/huevex             relative symlink to the program, on PATH; the
#                               game resolves symlinks to find its own folder
#   <datadir>/applications/io.github.huevex.desktop
#   <datadir>/metainfo/io.github.huevex.metainfo.xml
#   <datadir>/icons/hicolor/<N>x<N>/apps/io.github.huevex.png
#
# The installed program folder is not writable for its users, so an installed
# copy keeps its score file in the user's data folder (~/.local/share/huevex).
# The icons are painted at build time by tools/iconrender with the same code
# as the window icon.

include(GNUInstallDirs)

# The AppStream id; the desktop file, the metainfo file and the icon all
# carry it as their name.
set(HVX_APP_ID "io.github.huevex")
set(HVX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(HVX_DESKTOP_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../resources/desktop")
cmake_path(NORMAL_PATH HVX_DESKTOP_SOURCE_DIR)
set(HVX_DESKTOP_FILE "${HVX_DESKTOP_SOURCE_DIR}/${HVX_APP_ID}.desktop")
set(HVX_METAINFO_FILE "${HVX_DESKTOP_SOURCE_DIR}/${HVX_APP_ID}.metainfo.xml")
set(HVX_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/huevex")
set(HVX_DESKTOP_STAGE_DIR "${CMAKE_BINARY_DIR}/desktop")

# --- Icons, rendered at build time -------------------------------------------

list(JOIN HVX_ICON_SIZES ", " hvx_icon_sizes_text)
set(hvx_icon_pngs "")
foreach(size IN LISTS HVX_ICON_SIZES)
  list(APPEND hvx_icon_pngs "${HVX_DESKTOP_STAGE_DIR}/icons/hicolor/${size}x${size}/apps/${HVX_APP_ID}.png")
endforeach()

add_custom_command(
  OUTPUT ${hvx_icon_pngs}
  COMMAND iconrender "${HVX_DESKTOP_STAGE_DIR}/icons/hicolor" "${HVX_APP_ID}" ${HVX_ICON_SIZES}
  DEPENDS iconrender
  COMMENT "Rendering the application icon at ${hvx_icon_sizes_text} pixels"
  VERBATIM)
add_custom_target(appicons ALL DEPENDS ${hvx_icon_pngs})
# Built with the program, like its help file, so that a tree built for
# playing (scripts/play.sh --build-only) installs as it is.
add_dependencies(huevex appicons)

# --- Launcher symlink ----------------------------------------------------------

# The link is made once in the build tree and installed as a link. Its
# target is relative, worked out from the two install folders, so the
# installed tree may be moved or packaged under another root; the folders
# are taken as they will be below the prefix, which --prefix may change.
foreach(kind BINDIR LIBDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(hvx_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(hvx_${kind} "/prefix/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
file(RELATIVE_PATH hvx_launcher_target "${hvx_BINDIR}" "${hvx_LIBDIR}/huevex/huevex")
set(HVX_LAUNCHER "${HVX_DESKTOP_STAGE_DIR}/bin/huevex")
file(MAKE_DIRECTORY "${HVX_DESKTOP_STAGE_DIR}/bin")
file(CREATE_LINK "${hvx_launcher_target}" "${HVX_LAUNCHER}" SYMBOLIC)

# --- The example study ------------------------------------------------------

set(HVX_STUDY_EXAMPLE "${CMAKE_CURRENT_LIST_DIR}/../resources/studies/colour-word-matching.json")
configure_file("${HVX_STUDY_EXAMPLE}" "${CMAKE_BINARY_DIR}/studies/colour-word-matching.json" COPYONLY)

# --- What gets installed -----------------------------------------------------

# All of it is the install component huevex (cmake --install BUILD --component
# huevex), the contents of the game's package; the service is a component of
# its own (server/CMakeLists.txt).

install(TARGETS huevex RUNTIME DESTINATION "${HVX_INSTALL_PROGRAM_DIR}" COMPONENT huevex)
# The statistics window's chart module; the game loads it from its own folder.
if(TARGET huevex-stats)
  install(TARGETS huevex-stats LIBRARY DESTINATION "${HVX_INSTALL_PROGRAM_DIR}" COMPONENT huevex)
endif()
install(FILES "$<TARGET_FILE_DIR:huevex>/HVX.chm" DESTINATION "${HVX_INSTALL_PROGRAM_DIR}" COMPONENT huevex)
install(FILES "${HVX_STUDY_EXAMPLE}" DESTINATION "${HVX_INSTALL_PROGRAM_DIR}/studies" COMPONENT huevex)
install(FILES "${HVX_LAUNCHER}" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT huevex)
install(FILES "${HVX_DESKTOP_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT huevex)
install(FILES "${HVX_METAINFO_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT huevex)
foreach(size IN LISTS HVX_ICON_SIZES)
  install(FILES "${HVX_DESKTOP_STAGE_DIR}/icons/hicolor/${size}x${size}/apps/${HVX_APP_ID}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" COMPONENT huevex)
endforeach()

# Everything the install components huevex and huevex-ranking take from the
# build tree: scripts/package.sh builds this target before it packages, so a
# tree built only for playing gets the service and its pages too.
add_custom_target(package_contents DEPENDS huevex huevex-ranking rankingpages)

# --- Tests -------------------------------------------------------------------

if(HVX_BUILD_TESTS)
  enable_testing()
  find_program(HVX_INSTALL_TEST_BASH bash REQUIRED)

  # The desktop file and the AppStream metadata as the desktop and software
  # centres read them; the release in the metadata must be this version.
  add_test(NAME desktop_files_validate
    COMMAND "${HVX_INSTALL_TEST_BASH}" -c [=[
      set -u
      for tool in desktop-file-validate appstreamcli; do
        if ! command -v "$tool" >/dev/null 2>&1; then
          echo "$tool was not found; scripts/deps.sh installs it (desktop-file-utils, appstream)" >&2
          exit 1
        fi
      done
      status=0
      echo "desktop-file-validate $1"
      out=$(desktop-file-validate "$1" 2>&1) || status=1
      [ -z "$out" ] || printf '%s\n' "$out"
      # Hints are advice; errors and warnings are not passed over.
      if printf '%s\n' "$out" | grep -Eq 'error:|warning:'; then status=1; fi
      echo "appstreamcli validate --no-net $2"
      appstreamcli validate --no-net "$2" || status=1
      if ! grep -q "<release version=\"$3\"" "$2"; then
        echo "$2 lists no release of version $3 (the project's version)" >&2
        status=1
      fi
      exit "$status"
    ]=] desktop_files_validate "${HVX_DESKTOP_FILE}" "${HVX_METAINFO_FILE}" "${PROJECT_VERSION}")
  set_tests_properties(desktop_files_validate PROPERTIES TIMEOUT 60)

  # Installs into a temporary prefix, checks the tree and starts the
  # installed game from it.
  list(JOIN HVX_ICON_SIZES " " hvx_icon_sizes_arg)
  add_test(NAME install_tree
    COMMAND "${HVX_INSTALL_TEST_BASH}" "${CMAKE_CURRENT_LIST_DIR}/../tests/install/install_test.sh"
      "${CMAKE_COMMAND}" "${CMAKE_BINARY_DIR}" "$<CONFIG>" "${HVX_APP_ID}"
      "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBDIR}" "${CMAKE_INSTALL_DATADIR}"
      "${hvx_icon_sizes_arg}")
  # Its waits are bounded by HVX_WAIT (90 s by default); the time-out lies
  # above a busy run plus one such bound.
  set_tests_properties(install_tree PROPERTIES TIMEOUT 300)

  # The Debian packages of the game and the service, built from this tree by
  # scripts/package.sh and linted; as root also installed, used and purged
  # (see the script's head). Not root: built and linted only.
  add_test(NAME package_debs
    COMMAND "${HVX_INSTALL_TEST_BASH}" "${CMAKE_CURRENT_LIST_DIR}/../tests/install/package_test.sh"
      "${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
  set_tests_properties(package_debs PROPERTIES TIMEOUT 900 LABELS "package;x11;timing")
  # cmake --install writes its lists of installed files into the build
  # folder, which these tests (and server_nginx_proxy) read back: one at a time.
  set_tests_properties(install_tree package_debs PROPERTIES RESOURCE_LOCK hvx_install_manifests)
endif()
