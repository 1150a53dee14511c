# Helpers for the test programs and fuzz targets of every folder: a new test
# program is one call of orvane_test, a new fuzz target one of orvane_fuzz.

# Test programs are built where they can run: the 64-bit Windows build (under
# Wine) and the native build. The 32-bit build is the shipped game alone.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ORVANE_BUILD_TESTS OFF)
else()
  set(ORVANE_BUILD_TESTS ON)
endif()
# The native 32-bit build (cmake/linux-i386-toolchain.cmake) is there for the
# fuzz targets and the cases of damaged data: the readers meet a 32-bit size_t
# as in the shipped game. Its programs run under user-mode emulation; the
# test programs are declared (their folders set them up), and only those
# with WORD32 cases are built and run, those cases alone.
set(ORVANE_FUZZ_ONLY OFF)
set(ORVANE_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ORVANE_FUZZ_ONLY ON)
  # The address checker takes the top of the 32-bit program's memory from its
  # stack, which the emulator puts below 0x40000000: it reckons with a 3 GB
  # space, while the emulator's mappings wrap from the bottom 512 MB to the
  # top of 4 GB, past what the checker counts as memory (its allocator then
  # fails a check, at some 600 MB in all). The emulator's space ends where the
  # checker's does, a page group short of it (a mapping that ends at its very
  # top fails another check).
  list(APPEND ORVANE_EMULATOR -R 0xbfff0000)
  # The leak checker stops threads by tracing them, which the emulator cannot:
  # it hangs at exit. The quarantine of freed blocks is kept small (256 MB by
  # default on 32 bits).
  set(ORVANE_ASAN32_OPTIONS detect_leaks=0:quarantine_size_mb=16)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/OrvaneBatches.cmake)
set(ORVANE_RUN_GTEST ${CMAKE_CURRENT_LIST_DIR}/run_gtest.cmake)
set(ORVANE_RUN_FUZZ ${CMAKE_CURRENT_LIST_DIR}/run_fuzz.cmake)
set(ORVANE_CHECK_SPLIT ${CMAKE_CURRENT_LIST_DIR}/check_gtest_split.cmake)

# Test sources are compiled without optimisation (the code under test keeps
# its own flags): they are heavy with templates, optimising them costs three
# to four times the compile time, and they take little of the run. Their
# debug information is line tables alone, which is what the sanitizers' stack
# traces read (functions, files, lines): the full one costs a tenth more
# compile time natively and a sixteenth for Windows. Natively they need no
# coverage either: only the fuzz targets steer by it.
set(ORVANE_TEST_COMPILE_OPTIONS -O0 -g1)
# GCC takes every source of a batch but the generated one for a header, and
# a test's class based on a fixture of the file's anonymous namespace for a
# type that other units could see differently.
list(APPEND ORVANE_TEST_COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
if(ORVANE_NATIVE AND NOT ORVANE_SANITIZER STREQUAL "thread")
  list(APPEND ORVANE_TEST_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()

# The race detector's build runs every test program of the native build (the
# fuzz targets are not built in it): which ones start threads is not kept in
# a list that a new threaded program could miss. Any report fails the
# program; a report known to be false is suppressed in tsan-suppressions.txt,
# each with the reason.
set(ORVANE_THREAD_SANITIZER OFF)
if(ORVANE_NATIVE AND ORVANE_SANITIZER STREQUAL "thread")
  set(ORVANE_THREAD_SANITIZER ON)
endif()
# A failed allocation gives null, as the system's allocator does: the tests of
# allocations too large to succeed run here as well. The detector clears the
# shadow of a freed block of more than 64 KiB by mapping it afresh, a call
# that stops every core the process ran on to flush its address cache:
# thousands of text layouts (64 KiB each) took half a minute so, against two
# seconds with the shadow cleared by writing, as it is below 1 MiB here.
set(ORVANE_TSAN_OPTIONS
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:clear_shadow_mmap_threshold=1048576:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan-suppressions.txt")

# The address checker's leak check (the 64-bit native build: the 32-bit one
# does not check for leaks) passes over the third-party leaks listed, each
# with its reason.
set(ORVANE_LSAN_OPTIONS "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions.txt")

# orvane_test_library(NAME SOURCES files... LIBS libs...)
# Helpers that several test programs share, compiled once.
function(orvane_test_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  target_compile_options(${name} PRIVATE ${ORVANE_TEST_COMPILE_OPTIONS})
endfunction()

# orvane_bench(NAME sources...): a benchmark program, project and its floor
# side by side. Benchmarks are not tests: the default build leaves them out,
# and the target "bench" builds them all (tools/build.sh <target> bench).
if(ORVANE_BUILD_TESTS)
  add_custom_target(bench)
endif()
function(orvane_bench name)
  add_executable(${name} EXCLUDE_FROM_ALL ${ARGN})
  add_dependencies(bench ${name})
endfunction()

# orvane_test(NAME SOURCES files... LIBS libs... [OWN_MAIN] [SHARDS n | SPLIT filters...] [TIMEOUT seconds]
#             [WORD32 filters...])
# One GoogleTest program with the shared helpers of tests/support (a program
# that uses GoogleMock adds dep_gmock to its LIBS), run as one
# ctest entry: one process for all its cases, since under Wine every process
# costs start-up time. A failing entry prints the failing cases and names
# them, or names the case the program died in. SHARDS splits a slow program
# into n entries (NAME.1 ... NAME.n) that run side by side, each with every
# n-th case. SPLIT does the same by GoogleTest filters chosen from the cases'
# times: one entry per filter, and a last one with every case no filter
# names, so that a new case always runs; NAME.cases checks, from the
# program's own list, that every case runs in exactly one entry. Each entry
# runs in a work folder of its own, emptied before each run: workFolder() and
# workFile() of tests/support/test_files.h. WORD32 names the cases that the
# 32-bit native build runs too, one entry a filter (NAME.1 ... NAME.n when
# there are several, so that they run side by side): cases of damaged data
# whose sizes must hold in a 32-bit size_t. A filter that names no case fails.
function(orvane_test name)
  cmake_parse_arguments(T "OWN_MAIN" "SHARDS;TIMEOUT" "SOURCES;LIBS;SPLIT;WORD32" ${ARGN})
  if(T_SHARDS AND T_SPLIT)
    message(FATAL_ERROR "orvane_test(${name}): SHARDS or SPLIT, not both")
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  set(filters "")
  if(T_SPLIT)
    list(JOIN T_SPLIT ":" named)
    set(filters ${T_SPLIT} "-${named}")
    list(LENGTH filters T_SHARDS)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  orvane_batch_sources(T_SOURCES ${name} ${T_SOURCES})
  if(ORVANE_FUZZ_ONLY)
    # Its own filters, unsplit: the 32-bit build runs these cases alone.
    set(T_SHARDS 1)
    set(filters "")
    if(T_WORD32)
      set(filters ${T_WORD32})
      list(LENGTH filters T_SHARDS)
      add_executable(${name} ${T_SOURCES})
      set_property(GLOBAL APPEND PROPERTY ORVANE_WORD32_PROGRAMS ${name})
    else()
      add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    endif()
  else()
    add_executable(${name} ${T_SOURCES})
    set_property(GLOBAL APPEND PROPERTY ORVANE_TEST_PROGRAMS ${name})
  endif()
  target_compile_options(${name} PRIVATE ${ORVANE_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support dep_gtest)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE dep_gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE ORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  if(ORVANE_FUZZ_ONLY AND NOT T_WORD32)
    return()
  endif()
  # A hung program is ended by the runner, which then still names its case.
  math(EXPR backstop "${T_TIMEOUT} + 60")
  math(EXPR last "${T_SHARDS} - 1")
  set(entries "")
  set(filter_options "")
  foreach(shard RANGE ${last})
    set(entry ${name})
    if(T_SHARDS GREATER 1)
      math(EXPR number "${shard} + 1")
      set(entry ${name}.${number})
    endif()
    list(APPEND entries ${entry})
    set(filter "")
    if(filters)
      list(GET filters ${shard} filter)
      list(APPEND filter_options "-DFILTER${shard}=${filter}")
    endif()
    add_test(NAME ${entry} COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}>
      "-DEMULATOR=${ORVANE_EMULATOR}" -DWORK=${CMAKE_CURRENT_BINARY_DIR}/work/${entry}
      -DTIMEOUT=${T_TIMEOUT} "-DFILTER=${filter}" -DNEEDS_CASES=${ORVANE_FUZZ_ONLY}
      "-DDEFINITIONS=$<JOIN:$<TARGET_PROPERTY:${name},ORVANE_PATH_DEFINITIONS>,|>" -P ${ORVANE_RUN_GTEST})
    set_tests_properties(${entry} PROPERTIES TIMEOUT ${backstop})
    set(environment "")
    if(ORVANE_THREAD_SANITIZER)
      list(APPEND environment "${ORVANE_TSAN_OPTIONS}")
    elseif(ORVANE_FUZZ_ONLY)
      list(APPEND environment "ASAN_OPTIONS=${ORVANE_ASAN32_OPTIONS}")
    elseif(ORVANE_NATIVE)
      list(APPEND environment "${ORVANE_LSAN_OPTIONS}")
    endif()
    if(T_SHARDS GREATER 1 AND NOT filters)
      list(APPEND environment GTEST_TOTAL_SHARDS=${T_SHARDS} GTEST_SHARD_INDEX=${shard})
    endif()
    if(environment)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    orvane_test_cost(${entry})
  endforeach()
  set_property(TARGET ${name} PROPERTY ORVANE_TEST_ENTRIES ${entries})
  if(filters AND NOT ORVANE_FUZZ_ONLY)
    add_test(NAME ${name}.cases COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}>
      "-DEMULATOR=${ORVANE_EMULATOR}" -DSHARDS=${T_SHARDS} ${filter_options}
      -DRECORD=${CMAKE_CURRENT_BINARY_DIR}/work/${name}.cases.passed -P ${ORVANE_CHECK_SPLIT})
    set_tests_properties(${name}.cases PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# Tests that move the system pointer or need the foreground window hold a
# display of their own under Wine: a virtual display, a Wine server and a
# copy of the prefix that no other program shares (tools/wine-own-display.sh),
# so that they run side by side with everything else:
# orvane_hold_display_lock(<test program>) after its orvane_test; each entry
# of a split program holds a display of its own.
function(orvane_hold_display_lock program)
  get_property(entries TARGET ${program} PROPERTY ORVANE_TEST_ENTRIES)
  if(entries)
    set_property(TEST ${entries} APPEND PROPERTY ENVIRONMENT ORVANE_OWN_DISPLAY=1)
  endif()
endfunction()

# orvane_fuzz(NAME SOURCES files... LIBS libs... [RUNS n] [SECONDS s] [CORPUS folders...] [DICT file])
# A libFuzzer target of the native sanitizer build, run as part of the tests:
# every seed of the CORPUS folders, then new inputs of at most 64 KiB until
# RUNS in all or SECONDS of fuzzing (20 by default), whichever comes first.
# DICT names a libFuzzer dictionary: words of the input's grammar, which the
# mutations insert whole. The 32-bit build runs every seed and
# ORVANE_FUZZ32_RUNS new inputs (ORVANE_FUZZ32_SECONDS at most): the 64-bit
# build does the long search, this one shows what only a 32-bit size_t makes
# of the same inputs, at the emulator's slower pace.
set(ORVANE_FUZZ32_RUNS 2000)
set(ORVANE_FUZZ32_SECONDS 10)
function(orvane_fuzz name)
  if(NOT ORVANE_NATIVE OR ORVANE_THREAD_SANITIZER)
    return()
  endif()
  cmake_parse_arguments(F "" "RUNS;SECONDS;DICT" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  if(ORVANE_FUZZ_ONLY)
    set(F_RUNS ${ORVANE_FUZZ32_RUNS})
    set(F_SECONDS ${ORVANE_FUZZ32_SECONDS})
  endif()
  add_executable(${name} ${F_SOURCES})
  set_property(GLOBAL APPEND PROPERTY ORVANE_FUZZ_TARGETS ${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}>
    "-DEMULATOR=${ORVANE_EMULATOR}"
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/work/${name} -DRUNS=${F_RUNS} -DSECONDS=${F_SECONDS} "-DSEEDS=${F_CORPUS}"
    "-DDICT=${F_DICT}" -P ${ORVANE_RUN_FUZZ})
  if(NOT ORVANE_FUZZ_ONLY)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ORVANE_LSAN_OPTIONS}")
  endif()
  orvane_test_cost(${name})
endfunction()

# ctest starts the costliest entries first, so that no long one is left to
# run alone at the end. The costs are the seconds each entry took in a full
# run of this build (tests/test-costs.txt, written by tools/test-costs.sh); an
# entry not listed there is taken as short. (Without a cost, ctest would use
# the times of the folder's last run, and declaration order in a new folder.)
if(ORVANE_THREAD_SANITIZER)
  set(ORVANE_COST_BUILD tsan)
elseif(ORVANE_FUZZ_ONLY)
  set(ORVANE_COST_BUILD fuzz32)
elseif(ORVANE_NATIVE)
  set(ORVANE_COST_BUILD native)
else()
  set(ORVANE_COST_BUILD win64)
endif()
file(STRINGS ${CMAKE_SOURCE_DIR}/tests/test-costs.txt ORVANE_COST_LINES REGEX "^${ORVANE_COST_BUILD} ")
foreach(line IN LISTS ORVANE_COST_LINES)
  if(line MATCHES "^[a-z0-9]+ ([^ ]+) ([0-9]+)$")
    set_property(GLOBAL PROPERTY ORVANE_TEST_COST_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
function(orvane_test_cost entry)
  get_property(cost GLOBAL PROPERTY ORVANE_TEST_COST_${entry})
  if(cost)
    set_tests_properties(${entry} PROPERTIES COST ${cost})
  endif()
endfunction()
