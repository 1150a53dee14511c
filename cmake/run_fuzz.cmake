# Runs a libFuzzer target as one ctest entry: every seed first, then new
# inputs until RUNS inputs in all or SECONDS of fuzzing, whichever comes
# first, so that no target sets the length of the test phase on a busy
# machine. The inputs follow from a fixed random seed; a time limit only
# shortens the same sequence. New inputs go to a folder emptied at every run,
# never to the seed folders; a crashing input is kept in the work folder.
#   cmake -DPROGRAM=file -DWORK=folder -DRUNS=n -DSECONDS=s [-DSEEDS=folders] -P run_fuzz.cmake
if(NOT PROGRAM OR NOT WORK OR NOT RUNS OR NOT SECONDS)
  message(FATAL_ERROR "run_fuzz.cmake needs PROGRAM, WORK, RUNS and SECONDS")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/test_record.cmake")
set(RECORD "${WORK}.passed")
set(RECORD_PARTS "${RUNS}|${SECONDS}|${SEEDS}")
end_if_passed_before("passed before with this program and these inputs: not run again")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/new")
execute_process(COMMAND "${PROGRAM}" -runs=${RUNS} -max_total_time=${SECONDS} -seed=1 -max_len=65536 -rss_limit_mb=2048
    -artifact_prefix=${WORK}/ "${WORK}/new" ${SEEDS}
  WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(result EQUAL 0)
  # What the seeds gave the corpus, then what was done in all.
  set(seeds "")
  if(output MATCHES "INITED [^\n]* corp: ([0-9]+)")
    set(seeds "${CMAKE_MATCH_1} in the corpus after the seeds; ")
  endif()
  string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${output}")
  message("${seeds}${done}s")
  record_pass()
  return()
endif()
message("${output}")
message(FATAL_ERROR "${PROGRAM} failed (${result})")
