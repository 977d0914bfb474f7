# Installing the web ranking service for a site, as its own install component
# (cmake --install BUILD --component huevex-ranking):
#
#   <bindir>/huevex-ranking
#   <prefix>/lib/systemd/system/huevex-ranking.service     one instance (port 8081)
#   <prefix>/lib/systemd/system/huevex-ranking@.service    huevex-ranking@PORT: several
#   <datadir>/huevex-ranking/nginx/huevex-ranking.conf     nginx site in front of them
#   <datadir>/huevex-ranking/huevex-ranking.env.example    settings (/etc/huevex-ranking.env)
#
# systemd finds units in <prefix>/lib/systemd/system for the prefixes /usr
# and /usr/local. The units' ExecStart names the program by its full path, so
# they are written at install time, when --prefix may have changed the prefix.

if(NOT TARGET huevex-ranking)
  message(FATAL_ERROR "server_install.cmake must be included after server.cmake defines huevex-ranking")
endif()

include(GNUInstallDirs)

set(HVX_RANKING_COMPONENT huevex-ranking)
set(HVX_DEPLOY_DIR "${CMAKE_CURRENT_LIST_DIR}/../server/deploy")
cmake_path(NORMAL_PATH HVX_DEPLOY_DIR)
set(HVX_DEPLOY_STAGE_DIR "${CMAKE_BINARY_DIR}/deploy")

# The ports of the instances nginx passes requests to, and where it listens.
set(HVX_NGINX_UPSTREAM_PORTS "8081;8082" CACHE STRING "Ports of the ranking service instances behind nginx (127.0.0.1)")
set(HVX_NGINX_LISTEN "80" CACHE STRING "What nginx's site for the ranking service listens on (port or address:port)")

set(HVX_NGINX_UPSTREAM_SERVERS "")
foreach(port IN LISTS HVX_NGINX_UPSTREAM_PORTS)
  string(APPEND HVX_NGINX_UPSTREAM_SERVERS "    server 127.0.0.1:${port};\n")
endforeach()
string(REGEX REPLACE "\n$" "" HVX_NGINX_UPSTREAM_SERVERS "${HVX_NGINX_UPSTREAM_SERVERS}")
configure_file("${HVX_DEPLOY_DIR}/nginx-site.conf" "${HVX_DEPLOY_STAGE_DIR}/huevex-ranking.conf" @ONLY)

install(TARGETS huevex-ranking RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT ${HVX_RANKING_COMPONENT})
install(FILES "${HVX_DEPLOY_STAGE_DIR}/huevex-ranking.conf"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/huevex-ranking/nginx" COMPONENT ${HVX_RANKING_COMPONENT})
install(FILES "${HVX_DEPLOY_DIR}/huevex-ranking.env.example"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/huevex-ranking" COMPONENT ${HVX_RANKING_COMPONENT})

# The units, written with the program's folder below the prefix in force at
# install time. Each prefix (and DESTDIR) gets a staging folder of its own, so
# two installs at once do not write over each other's copies.
install(CODE "set(HVX_DEPLOY_DIR \"${HVX_DEPLOY_DIR}\")
set(HVX_DEPLOY_STAGE_DIR \"${HVX_DEPLOY_STAGE_DIR}\")
set(HVX_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")" COMPONENT ${HVX_RANKING_COMPONENT})
install(CODE [[
  if(IS_ABSOLUTE "${HVX_INSTALL_BINDIR}")
    set(HVX_BINDIR "${HVX_INSTALL_BINDIR}")
  else()
    set(HVX_BINDIR "${CMAKE_INSTALL_PREFIX}/${HVX_INSTALL_BINDIR}")
  endif()
  string(MD5 hvx_stage_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
  set(hvx_stage "${HVX_DEPLOY_STAGE_DIR}/units-${hvx_stage_key}")
  foreach(unit huevex-ranking.service huevex-ranking@.service)
    configure_file("${HVX_DEPLOY_DIR}/${unit}.in" "${hvx_stage}/${unit}" @ONLY)
  endforeach()
  file(INSTALL "${hvx_stage}/huevex-ranking.service" "${hvx_stage}/huevex-ranking@.service"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(REMOVE_RECURSE "${hvx_stage}")
]] COMPONENT ${HVX_RANKING_COMPONENT})
