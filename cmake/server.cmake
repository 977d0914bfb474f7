# The ranking service: a program of its own that never links Qt Widgets or
# Gui. Everything but main() is in hvxserverlib, which the tests link.
find_package(Qt6 REQUIRED COMPONENTS Core Sql Network HttpServer)

file(GLOB HVX_SERVER_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/server/*.cpp ${CMAKE_SOURCE_DIR}/server/*.h)
list(FILTER HVX_SERVER_SOURCES EXCLUDE REGEX "/server/main\\.cpp$")
add_library(hvxserverlib STATIC ${HVX_SERVER_SOURCES})
target_link_libraries(hvxserverlib PUBLIC hvxcommon Qt6::Core Qt6::Sql Qt6::Network Qt6::HttpServer)
target_compile_options(hvxserverlib PRIVATE -Wall -Wextra)

# The help pages that the game's help file is compiled from, served on the web.
file(GLOB HVX_SERVER_HELP RELATIVE ${CMAKE_SOURCE_DIR}/resources/help CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/resources/help/*.html ${CMAKE_SOURCE_DIR}/resources/help/*.css)
set(hvx_help_files "")
foreach(f ${HVX_SERVER_HELP})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/help/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
  list(APPEND hvx_help_files ${CMAKE_SOURCE_DIR}/resources/help/${f})
endforeach()
qt_add_resources(hvxserverlib "serverhelp" PREFIX "/help" FILES ${hvx_help_files})

add_executable(huevex-ranking ${CMAKE_SOURCE_DIR}/server/main.cpp)
target_link_libraries(huevex-ranking PRIVATE hvxserverlib)
