# A name has one owner: the store's names and claims on both databases,
# and registrations signed with keys of the tests' own (TestSigner.h)
# through the real service. The store's cases run on PostgreSQL too,
# through server_names_pg, which starts a private server for them.
add_executable(test_server_names
  ${CMAKE_CURRENT_LIST_DIR}/names_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_names_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreFixture.h
  ${CMAKE_SOURCE_DIR}/tests/support/TestSigner.h
  ${CMAKE_SOURCE_DIR}/tests/CoreTestMain.cpp)
target_link_libraries(test_server_names PRIVATE hvxsim hvxserverlib Qt6::Network Qt6::Test GTest::gtest
  OpenSSL::Crypto)
target_include_directories(test_server_names PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(test_server_names PRIVATE HVX_RANKING_BINARY="$<TARGET_FILE:huevex-ranking>")
add_dependencies(test_server_names huevex-ranking)
hvx_test_sources(test_server_names)
gtest_discover_tests(test_server_names
  TEST_FILTER "-*Postgres*"
  PROPERTIES LABELS timing
  DISCOVERY_TIMEOUT 60)

add_test(NAME server_names_pg
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/with_pg.sh
          $<TARGET_FILE:test_server_names> --gtest_filter=*Postgres*)
set_tests_properties(server_names_pg PROPERTIES LABELS postgres TIMEOUT 300)
