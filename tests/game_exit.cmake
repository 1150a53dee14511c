# The game starts, writes its log and ends with code 0, and its process ends
# within a second of its last act, the log's "End log": nothing it started
# (a thread, a window, a child process) keeps it alive. The output goes to a
# file, so that only the process itself is waited for.
#   cmake -DGAME=orvane.exe -DEMULATOR=loader -DWORK=folder -P game_exit.cmake
if(NOT GAME OR NOT WORK OR NOT DEFINED ENV{WINEPREFIX})
  message(FATAL_ERROR "game_exit.cmake needs GAME, WORK and a Wine prefix")
endif()
file(GLOB logs "$ENV{WINEPREFIX}/drive_c/users/*/AppData/Roaming/Tarnwell/Orvane/log.txt")
if(logs)
  file(REMOVE ${logs})
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${EMULATOR} "${GAME}" WORKING_DIRECTORY "${WORK}" TIMEOUT 120
  OUTPUT_FILE "${WORK}/output.txt" ERROR_FILE "${WORK}/output.txt" RESULT_VARIABLE result)
string(TIMESTAMP ended "%s%f" UTC)
if(NOT result EQUAL 0)
  file(READ "${WORK}/output.txt" output)
  message(FATAL_ERROR "the game ended with ${result}:\n${output}")
endif()

file(GLOB logs "$ENV{WINEPREFIX}/drive_c/users/*/AppData/Roaming/Tarnwell/Orvane/log.txt")
if(NOT logs)
  message(FATAL_ERROR "the game wrote no log")
endif()
list(GET logs 0 log)
file(READ "${log}" text)
if(NOT text MATCHES "End log\r?\n$")
  message(FATAL_ERROR "the log does not end with \"End log\":\n${text}")
endif()
file(TIMESTAMP "${log}" last "%s%f" UTC)
math(EXPR ms "(${ended} - ${last}) / 1000")
message("the process ended ${ms} ms after the log's last line")
if(ms GREATER 1000)
  message(FATAL_ERROR "the game's process lived on ${ms} ms after its last act")
endif()
