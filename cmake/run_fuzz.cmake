# Runs a libFuzzer target for a fixed number of inputs as one ctest entry. New
# inputs go to a folder emptied at every run, never to the seed folders, so
# every run does the same work; a crashing input is kept in the work folder.
#   cmake -DPROGRAM=file -DWORK=folder -DRUNS=n [-DSEEDS=folders] -P run_fuzz.cmake
if(NOT PROGRAM OR NOT WORK OR NOT RUNS)
  message(FATAL_ERROR "run_fuzz.cmake needs PROGRAM, WORK and RUNS")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/new")
execute_process(COMMAND "${PROGRAM}" -runs=${RUNS} -seed=1 -max_len=65536 -rss_limit_mb=2048
    -artifact_prefix=${WORK}/ "${WORK}/new" ${SEEDS}
  WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(result EQUAL 0)
  string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${output}")
  message("${done}s")
  return()
endif()
message("${output}")
message(FATAL_ERROR "${PROGRAM} failed (${result})")
