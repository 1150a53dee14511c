# Helpers for the test programs and fuzz targets of every folder.
include(GoogleTest)

# orvane_test(NAME SOURCES files... LIBS libs... [OWN_MAIN])
# One GoogleTest program; every test case becomes a ctest entry. On Windows the
# program runs under Wine through the toolchain's emulator.
function(orvane_test name)
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} dep_gmock dep_gtest)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE dep_gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE ORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    ORVANE_TEST_WORK="${CMAKE_CURRENT_BINARY_DIR}/work")
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/work)
  if(CMAKE_SYSTEM_NAME STREQUAL Windows AND CMAKE_SYSTEM_PROCESSOR STREQUAL i686)
    return()  # built only: 32-bit programs cannot run on the test machines
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/work)
endfunction()

# orvane_fuzz(NAME SOURCES files... LIBS libs... [RUNS n] [CORPUS folder])
# A libFuzzer target of the native sanitizer build, run for a fixed number of
# inputs as part of the tests.
function(orvane_fuzz name)
  if(NOT ORVANE_NATIVE)
    return()
  endif()
  cmake_parse_arguments(F "" "RUNS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # New inputs go to the first folder, so the seeds in the tree stay untouched.
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  if(F_CORPUS)
    list(APPEND corpus ${F_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} -seed=1 -max_len=65536 -rss_limit_mb=2048 ${corpus})
endfunction()
