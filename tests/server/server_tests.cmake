# Tests of the ranking service's database store. They run on SQLite; the
# same tests run on PostgreSQL through server_store_pg, which starts a private
# server for them (with_pg.sh).
add_executable(test_server_store
  ${CMAKE_CURRENT_LIST_DIR}/StoreFixture.h
  ${CMAKE_CURRENT_LIST_DIR}/store_boards_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_connection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/CoreTestMain.cpp)
target_link_libraries(test_server_store PRIVATE hvxserverlib Qt6::Test GTest::gtest)
target_include_directories(test_server_store PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
hvx_test_sources(test_server_store)
gtest_discover_tests(test_server_store
  TEST_FILTER "-*Postgres*"
  PROPERTIES LABELS timing
  DISCOVERY_TIMEOUT 60)

add_test(NAME server_store_pg
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/with_pg.sh
          $<TARGET_FILE:test_server_store> --gtest_filter=*Postgres*)
set_tests_properties(server_store_pg PROPERTIES LABELS postgres TIMEOUT 300)
