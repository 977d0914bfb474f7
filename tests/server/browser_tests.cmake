# The ranking service's pages in headless Chromium: the DOM it builds from
# the confirmation, entry, ranking and site pages (texts, no markup from
# player data, safe links) and the confirmation form as it reads it.
# With HVX_SHOT_DIR set, the script also saves screenshots of the pages.
find_program(HVX_BASH bash REQUIRED)
add_test(NAME server_chromium_pages
  COMMAND "${HVX_BASH}" "${CMAKE_CURRENT_LIST_DIR}/chromium_pages.sh" "$<TARGET_FILE:huevex-ranking>")
set_tests_properties(server_chromium_pages PROPERTIES
  TIMEOUT 400
  LABELS server)
set_tests_properties(server_chromium_pages PROPERTIES COST 12)
