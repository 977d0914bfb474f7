# The ranking's envelope of a person's play, against simulated people and
# forged games (tests/support/sim), and the keys that store a game once.
add_executable(test_server_envelope
  ${CMAKE_CURRENT_LIST_DIR}/envelope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamekeys_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/CoreTestMain.cpp)
target_link_libraries(test_server_envelope PRIVATE hvxsim hvxserverlib GTest::gtest)
hvx_test_sources(test_server_envelope)
gtest_discover_tests(test_server_envelope DISCOVERY_TIMEOUT 60)
