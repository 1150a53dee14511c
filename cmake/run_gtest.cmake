# Runs one GoogleTest program as one ctest entry. The program starts in its
# work folder, emptied first. When every case passes only the count shows;
# otherwise the output of each failing case and its name, or the case the
# program died in. A program that lives on for more than 5 s after its last
# case says so, and leaves WORK.outlived with the seconds for the summary.
# Under Wine, a program that needs the display (ORVANE_OWN_DISPLAY set in its
# environment) gets one of its own, with a Wine server of its own.
# FILTER, when set, runs only the cases it names (one entry of a split program);
# with NEEDS_CASES on, a filter that names no case fails (a case renamed).
# An entry that passed before with the same program and inputs is not run
# again (test_record.cmake; DEFINITIONS are its definitions that name paths).
#   cmake -DPROGRAM=file [-DEMULATOR=loader] -DWORK=folder -DTIMEOUT=seconds [-DFILTER=filter]
#     [-DNEEDS_CASES=ON] [-DDEFINITIONS=list] -P run_gtest.cmake
if(NOT PROGRAM OR NOT WORK OR NOT TIMEOUT)
  message(FATAL_ERROR "run_gtest.cmake needs PROGRAM, WORK and TIMEOUT")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/test_record.cmake")
set(RECORD "${WORK}.passed")
set(RECORD_PARTS "${EMULATOR}|${FILTER}|${TIMEOUT}")
end_if_passed_before("passed before with this program and these inputs: not run again")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(results "${WORK}.json")
set(outlived_file "${WORK}.outlived")
file(REMOVE "${results}" "${outlived_file}")
set(loader ${EMULATOR})
if(EMULATOR AND DEFINED ENV{ORVANE_OWN_DISPLAY})
  set(loader bash "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-own-display.sh" ${EMULATOR})
endif()
# The output goes to a file, not a pipe: Wine starts its desktop process from
# the first program that needs one, with that program's streams, and the
# desktop lives on while any other program uses it: minutes, with programs
# running side by side, during which a pipe would not close.
# Named from the work folder: under Wine a path from the root is no absolute path.
get_filename_component(entry "${WORK}" NAME)
set(options "--gtest_output=json:../${entry}.json")
if(FILTER)
  list(APPEND options "--gtest_filter=${FILTER}")
endif()
# Rarely, on a loaded machine, a Wine process ends at its start without a
# word (as the first one of a server may, tools/wine-env.sh): a program that
# ended so, before any output or result, gets two more tries.
set(runs 0)
while(runs LESS 3)
  math(EXPR runs "${runs} + 1")
  execute_process(COMMAND ${loader} "${PROGRAM}" ${options} WORKING_DIRECTORY "${WORK}"
    TIMEOUT ${TIMEOUT} OUTPUT_FILE "${WORK}.out" ERROR_FILE "${WORK}.out" RESULT_VARIABLE result)
  file(READ "${WORK}.out" output)
  if(result EQUAL 0 OR NOT EMULATOR MATCHES "wine" OR NOT output STREQUAL "" OR EXISTS "${results}")
    break()
  endif()
endwhile()
string(TIMESTAMP ended "%s%f" UTC)
string(REPLACE "\r\n" "\n" output "${output}")

# GoogleTest writes its results once the last case has ended; the times are
# in microseconds.
set(outlived "")
if(EXISTS "${results}")
  file(TIMESTAMP "${results}" last_case "%s%f" UTC)
  math(EXPR tenths "(${ended} - ${last_case}) / 100000")
  if(tenths GREATER 50)
    math(EXPR whole "${tenths} / 10")
    math(EXPR tenth "${tenths} % 10")
    set(outlived "${whole}.${tenth}")
    file(WRITE "${outlived_file}" "${outlived}\n")
    set(outlived "; the process outlived its last case by ${outlived} s")
  endif()
endif()

if(runs GREATER 1)
  string(APPEND outlived "; Wine ended it at its start without a word before its last of ${runs} runs")
endif()

# Wine's server kills (signal 9) a process that has not ended within a second
# of starting to exit: on a loaded machine, a program whose every case passed
# and whose results are written may end so. It passed; the summary names it
# (WORK.killed), as it names a program that lived on after its last case.
file(REMOVE "${WORK}.killed")
if(EMULATOR AND (result EQUAL 137 OR result MATCHES "[Kk]illed") AND EXISTS "${results}"
    AND output MATCHES "\\[  PASSED  \\] [0-9]+ tests?\\.\n")
  file(READ "${results}" json)
  string(JSON count ERROR_VARIABLE no_count GET "${json}" tests)
  string(JSON failures ERROR_VARIABLE no_failures GET "${json}" failures)
  string(JSON errors ERROR_VARIABLE no_errors GET "${json}" errors)
  if(NOT no_count AND NOT no_failures AND NOT no_errors AND count GREATER 0 AND failures EQUAL 0
      AND errors EQUAL 0)
    file(WRITE "${WORK}.killed" "${result}\n")
    set(result 0)
    string(APPEND outlived "; Wine's server ended it at its exit, after its last case")
  endif()
endif()

set(RUN "[ RUN      ] ")
set(FAILED "[  FAILED  ] ")
if(result EQUAL 0 AND NEEDS_CASES AND output MATCHES "\\[==========\\] 0 tests from 0 test suites ran")
  message(FATAL_ERROR "the filter ${FILTER} names no case")
endif()
if(result EQUAL 0)
  # The count, and the slowest case: the one to look at when the entry is slow.
  string(REGEX MATCH "\\[  PASSED  \\] [0-9]+ tests?" passed "${output}")
  string(REGEX MATCHALL "\\[       OK \\] [^\n]+ \\([0-9]+ ms\\)" ends "${output}")
  set(slowest "")
  set(most -1)
  foreach(line IN LISTS ends)
    string(REGEX MATCH "([^ ]+) \\(([0-9]+) ms\\)$" found "${line}")
    if(CMAKE_MATCH_2 GREATER most)
      set(most ${CMAKE_MATCH_2})
      set(slowest "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # Skipped cases by name, so one skipped for a missing tool or display shows.
  string(REGEX MATCHALL "\\[  SKIPPED \\] [^ \n]+ \\([0-9]+ ms\\)" skips "${output}")
  set(skipped "")
  foreach(line IN LISTS skips)
    string(REGEX MATCH "\\] ([^ ]+) \\(" found "${line}")
    list(APPEND skipped "${CMAKE_MATCH_1}")
  endforeach()
  set(note "")
  list(LENGTH skipped count)
  if(count GREATER 0)
    list(JOIN skipped ", " names)
    set(note "; ${count} skipped: ${names}")
  endif()
  message("${passed}; slowest ${slowest} (${most} ms)${note}${outlived}")
  record_pass()
  return()
endif()

# The output of one case, from its start line to its end line.
function(print_case name)
  string(FIND "${output}" "${RUN}${name}\n" start)
  if(start EQUAL -1)
    return()
  endif()
  string(SUBSTRING "${output}" ${start} -1 section)
  string(FIND "${section}" "\n${FAILED}${name}" end)
  if(end GREATER -1)
    string(SUBSTRING "${section}" ${end} -1 tail)
    string(REGEX MATCH "^\n[^\n]*" line "${tail}")
    string(LENGTH "${line}" length)
    math(EXPR end "${end} + ${length}")
    string(SUBSTRING "${section}" 0 ${end} section)
  endif()
  message("${section}\n")
  # Where each of its checks failed, with the check's first line, for the
  # closing summary (a long case output may be cut before it).
  string(REGEX MATCHALL "[^\n]+:[0-9]+: Failure\n[^\n]*" failures "${section}")
  set(places "")
  foreach(failure IN LISTS failures)
    string(REGEX REPLACE "^[^\n]*[/\\]" "" failure "${failure}")
    string(REPLACE ": Failure\n" ": " failure "${failure}")
    string(APPEND places "\n      ${failure}")
  endforeach()
  set(case_places "${places}" PARENT_SCOPE)
endfunction()

# The names under "listed below:" in GoogleTest's summary.
set(failed "")
string(FIND "${output}" "listed below:\n" summary)
if(summary GREATER -1)
  string(SUBSTRING "${output}" ${summary} -1 summary)
  string(REGEX MATCHALL "\n\\[  FAILED  \\] [^\n,]+" lines "${summary}")
  foreach(line IN LISTS lines)
    string(REPLACE "\n${FAILED}" "" name "${line}")
    string(REGEX REPLACE " .*" "" name "${name}")
    list(APPEND failed "${name}")
  endforeach()
endif()
if(failed)
  set(names "")
  foreach(name IN LISTS failed)
    set(case_places "")
    print_case("${name}")
    string(APPEND names "\n  ${name}${case_places}")
  endforeach()
  message(FATAL_ERROR "failing cases:${names}")
endif()

# No summary: the program died, or failed after its cases (a leak report).
message("${output}${outlived}")
string(FIND "${output}" "${RUN}" last REVERSE)
if(last GREATER -1)
  string(SUBSTRING "${output}" ${last} -1 tail)
  string(REGEX MATCH "^[^\n]+" line "${tail}")
  string(REPLACE "${RUN}" "" name "${line}")
  string(FIND "${tail}" "] ${name} (" ended)
  if(ended EQUAL -1)
    message(FATAL_ERROR "died in ${name} (${result})")
  endif()
endif()
if(output STREQUAL "")
  # GoogleTest writes its first line as it starts: the program, or what
  # starts it (Wine, its server, the display), failed before that. Wine's own
  # messages are off but for module loading.
  message(FATAL_ERROR "the program failed (${result}) and wrote nothing: it never reached its cases")
endif()
message(FATAL_ERROR "the program failed (${result})")
