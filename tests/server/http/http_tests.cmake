# The ranking service's HTTP layer on its own. The program links hvxhttp and
# nothing of the application, so the layer cannot call into the application
# above it without this program failing to link.
add_executable(test_server_http
  ${CMAKE_CURRENT_LIST_DIR}/guard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_parser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/routes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scanner_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/CoreTestMain.cpp)
target_link_libraries(test_server_http PRIVATE hvxhttp GTest::gtest)
hvx_test_sources(test_server_http)
gtest_discover_tests(test_server_http PROPERTIES LABELS timing DISCOVERY_TIMEOUT 60)
