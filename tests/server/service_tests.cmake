# The ranking service's checks, pages and HTTP answers (no GUI), and games
# played through the window whose records the service must accept.
add_executable(test_server_service
  ${CMAKE_CURRENT_LIST_DIR}/submission_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verification_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GuardClient.h
  ${CMAKE_CURRENT_LIST_DIR}/guard_connections_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/routes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boards_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceProcess.cpp
  ${CMAKE_SOURCE_DIR}/tests/CoreTestMain.cpp)
target_link_libraries(test_server_service PRIVATE hvxserverlib Qt6::Network GTest::gtest)
target_include_directories(test_server_service PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(test_server_service PRIVATE HVX_RANKING_BINARY="$<TARGET_FILE:huevex-ranking>")
add_dependencies(test_server_service huevex-ranking)
hvx_test_sources(test_server_service)
gtest_discover_tests(test_server_service PROPERTIES LABELS timing DISCOVERY_TIMEOUT 60)

add_executable(test_server_games ${CMAKE_CURRENT_LIST_DIR}/games_test.cpp)
target_link_libraries(test_server_games PRIVATE hvxtestsupport hvxserverlib GTest::gtest)
hvx_test_sources(test_server_games)
gtest_discover_tests(test_server_games
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  DISCOVERY_TIMEOUT 60)
