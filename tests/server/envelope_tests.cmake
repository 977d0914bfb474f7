# The ranking's envelope of a person's play, against simulated people and
# forged games (tests/support/sim), and the keys that store a game once.
add_executable(test_server_envelope
  ${CMAKE_CURRENT_LIST_DIR}/envelope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamekeys_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/CoreTestMain.cpp)
target_link_libraries(test_server_envelope PRIVATE hvxsim hvxserverlib GTest::gtest)
hvx_test_sources(test_server_envelope)
gtest_discover_tests(test_server_envelope DISCOVERY_TIMEOUT 60)

# Registrations through the real service over HTTP, judged by the envelope:
# simulated people and forged games, one owner per game, held entries.
add_executable(test_server_registration
  ${CMAKE_CURRENT_LIST_DIR}/registration_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceProcess.cpp
  ${CMAKE_SOURCE_DIR}/tests/CoreTestMain.cpp)
target_link_libraries(test_server_registration PRIVATE hvxsim hvxserverlib Qt6::Network GTest::gtest)
target_include_directories(test_server_registration PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(test_server_registration PRIVATE HVX_RANKING_BINARY="$<TARGET_FILE:huevex-ranking>")
add_dependencies(test_server_registration huevex-ranking)
hvx_test_sources(test_server_registration)
gtest_discover_tests(test_server_registration PROPERTIES LABELS timing DISCOVERY_TIMEOUT 60)
