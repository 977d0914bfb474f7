# The sanitizer build (HVX_SANITIZE): every program of it gets the dlclose of
# tests/sanitizers/KeepSystemModules.cpp, which keeps the system's shared
# libraries loaded to the program's end, so that LeakSanitizer does not take
# what their globals hold for leaks once they are gone. Included last, when
# every target is defined.

add_library(hvx_keep_system_modules OBJECT "${PROJECT_SOURCE_DIR}/tests/sanitizers/KeepSystemModules.cpp")

# hvx_executables(OUT DIR): the executable targets of DIR and its subfolders.
function(hvx_executables out dir)
  set(found "")
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    hvx_executables(more "${sub}")
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(HVX_BUILD_TESTS)
  # The dlclose itself: a system library stays loaded, a module of our own
  # does not, and its leak is still reported.
  add_library(hvx_leaky_module MODULE "${PROJECT_SOURCE_DIR}/tests/sanitizers/leaky_module.cpp")
  add_executable(keep_modules_test "${PROJECT_SOURCE_DIR}/tests/sanitizers/keep_modules_test.cpp")
  target_link_libraries(keep_modules_test PRIVATE ${CMAKE_DL_LIBS})
  add_test(NAME sanitizers_keep_system_modules
    COMMAND keep_modules_test "$<TARGET_FILE:hvx_leaky_module>")
  set_tests_properties(sanitizers_keep_system_modules PROPERTIES TIMEOUT 60)
endif()

hvx_executables(hvx_all_executables "${PROJECT_SOURCE_DIR}")
foreach(t IN LISTS hvx_all_executables)
  target_sources(${t} PRIVATE $<TARGET_OBJECTS:hvx_keep_system_modules>)
endforeach()
