# Runs a libFuzzer target as one ctest entry: every seed first, then new
# inputs until RUNS inputs in all or SECONDS of fuzzing, whichever comes
# first, so that no target sets the length of the test phase on a busy
# machine. The inputs follow from a fixed random seed; a time limit only
# shortens the same sequence. New inputs go to a folder emptied at every run,
# never to the seed folders; a crashing input is kept in the work folder.
# EMULATOR, when set, runs a program of another word size (the 32-bit build).
# DICT, when set, names the target's dictionary.
#   cmake -DPROGRAM=file -DWORK=folder -DRUNS=n -DSECONDS=s [-DSEEDS=folders] [-DEMULATOR=loader]
#     [-DDICT=file] -P run_fuzz.cmake
if(NOT PROGRAM OR NOT WORK OR NOT RUNS OR NOT SECONDS)
  message(FATAL_ERROR "run_fuzz.cmake needs PROGRAM, WORK, RUNS and SECONDS")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/test_record.cmake")
set(RECORD "${WORK}.passed")
set(RECORD_PARTS "${RUNS}|${SECONDS}|${SEEDS}|${EMULATOR}|${DICT}")
end_if_passed_before("passed before with this program and these inputs: not run again")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/new")
set(seed_arguments ${SEEDS})
set(dict_argument "")
if(DICT)
  if(NOT EXISTS "${DICT}")
    message(FATAL_ERROR "no dictionary ${DICT}")
  endif()
  set(dict_argument "-dict=${DICT}")
endif()
set(limit "")
if(EMULATOR)
  # Under user-mode emulation a 32-bit program sees the host's 64-bit
  # directory offsets, which the C library's 32-bit folder listing refuses:
  # libFuzzer, built without large-file calls, would find no seeds. They are
  # named one by one in a file instead. The leak checker stops the program's
  # threads by tracing them, which the emulator does not offer: at exit it
  # would wait for ever. The 64-bit build checks for leaks.
  set(seed_files "")
  foreach(folder IN LISTS SEEDS)
    if(NOT IS_DIRECTORY "${folder}")
      message(FATAL_ERROR "no seed folder ${folder}")
    endif()
    file(GLOB_RECURSE found LIST_DIRECTORIES false "${folder}/*")
    list(APPEND seed_files ${found})
  endforeach()
  set(seed_arguments "")
  if(seed_files)
    list(SORT seed_files)
    if(seed_files MATCHES ",")
      message(FATAL_ERROR "a seed's name holds a comma, which libFuzzer's list of seeds cannot name")
    endif()
    list(JOIN seed_files "," listed)
    file(WRITE "${WORK}/seeds.txt" "${listed}")
    set(seed_arguments "-seed_inputs=@${WORK}/seeds.txt")
  endif()
  # The quarantine of freed blocks (256 MB by default on 32 bits) ran the
  # address space out in rich_text_fuzz after 658 inputs, where the address
  # checker's own allocator then failed a check: 16 MB still catches a use of
  # a block freed lately.
  set(ENV{ASAN_OPTIONS} "detect_leaks=0:quarantine_size_mb=16")
  # A program that hangs in the emulator is ended, where ctest would wait for
  # the whole run's limit: its own time limit, the seeds and the start-up.
  math(EXPR seconds "${SECONDS} * 3 + 300")
  set(limit TIMEOUT ${seconds})
endif()
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" -runs=${RUNS} -max_total_time=${SECONDS} -seed=1 -max_len=65536
    -rss_limit_mb=2048 ${dict_argument} -artifact_prefix=${WORK}/ "${WORK}/new" ${seed_arguments}
  WORKING_DIRECTORY "${WORK}" ${limit} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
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
