# The ranking service run as a site runs it (shell scripts; see each one's
# head): the installed files and nginx in front of two instances, two
# instances on one PostgreSQL database, and registrations surviving a killed
# service. They exit 77 (skipped) only when a program they need (nginx, curl,
# the PostgreSQL server) is not installed; scripts/deps.sh installs them all.
# Each wait in them is bounded by HVX_WAIT (90 s by default, deploy_lib.sh);
# the time-outs lie above a busy run plus one such bound.
find_program(HVX_DEPLOY_TEST_BASH bash REQUIRED)
set(hvx_deploy_tests ${CMAKE_CURRENT_LIST_DIR})

# Games made by a program, for the scripts that register real-looking ones.
add_executable(hvx-made-game ${CMAKE_CURRENT_LIST_DIR}/made_game_main.cpp)
target_link_libraries(hvx-made-game PRIVATE hvxcommon OpenSSL::Crypto)
target_include_directories(hvx-made-game PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
hvx_test_sources(hvx-made-game)

add_test(NAME server_nginx_proxy
  COMMAND ${HVX_DEPLOY_TEST_BASH} ${hvx_deploy_tests}/nginx_proxy.sh
          $<TARGET_FILE:huevex-ranking> ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
          ${CMAKE_SOURCE_DIR}/server/deploy/nginx-site.conf $<CONFIG> $<TARGET_FILE:hvx-made-game>)
set_tests_properties(server_nginx_proxy PROPERTIES LABELS "server;nginx" TIMEOUT 300
  RESOURCE_LOCK hvx_install_manifests) # see install_tree

add_test(NAME server_pg_two_instances
  COMMAND ${HVX_DEPLOY_TEST_BASH} ${hvx_deploy_tests}/pg_two_instances.sh $<TARGET_FILE:huevex-ranking>)
set_tests_properties(server_pg_two_instances PROPERTIES LABELS "server;postgres" TIMEOUT 300)

foreach(db sqlite postgres)
  add_test(NAME server_crash_safety_${db}
    COMMAND ${HVX_DEPLOY_TEST_BASH} ${hvx_deploy_tests}/crash_safety.sh $<TARGET_FILE:huevex-ranking> ${db})
  set_tests_properties(server_crash_safety_${db} PROPERTIES LABELS "server" TIMEOUT 400)
endforeach()
set_tests_properties(server_crash_safety_postgres PROPERTIES LABELS "server;postgres")

# The README's backup and restore with the databases' own tools.
foreach(db sqlite postgres)
  add_test(NAME server_backup_restore_${db}
    COMMAND ${HVX_DEPLOY_TEST_BASH} ${hvx_deploy_tests}/backup_restore.sh $<TARGET_FILE:huevex-ranking> ${db})
  set_tests_properties(server_backup_restore_${db} PROPERTIES LABELS "server" TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
set_tests_properties(server_backup_restore_postgres PROPERTIES LABELS "server;postgres")

set_tests_properties(server_nginx_proxy server_pg_two_instances
  server_crash_safety_sqlite server_crash_safety_postgres PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(server_crash_safety_sqlite server_crash_safety_postgres PROPERTIES COST 8)
