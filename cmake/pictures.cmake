# The program carries its pictures painted at build time (see
# tools/picturerender.cpp); the library and the tests paint them when asked.
add_executable(picturerender "${CMAKE_CURRENT_LIST_DIR}/../tools/picturerender.cpp")
target_link_libraries(picturerender PRIVATE hvxcore)
set_target_properties(picturerender PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

set(HVX_PRERENDERED "${CMAKE_BINARY_DIR}/generated/PrerenderedPictures.cpp")
add_custom_command(
  OUTPUT "${HVX_PRERENDERED}"
  COMMAND picturerender "${HVX_PRERENDERED}"
  DEPENDS picturerender
  COMMENT "Painting the windows' pictures"
  VERBATIM)
target_sources(huevex PRIVATE "${HVX_PRERENDERED}")
