# Included by the runners: an entry that passed is not run again while
# nothing it depends on has changed. What it depends on: ORVANE_INPUTS_KEY
# (tools/test.sh's digest of every file of the clone that is not compiled into
# a program, and of the installed packages), the bytes of the program and of
# every file its path definitions name (the game that a test starts), and
# the entry's own command (RECORD_PARTS). Without ORVANE_INPUTS_KEY (ctest run
# by hand) every entry runs; ORVANE_RERUN set runs every entry and records
# anew. A failure leaves no record.
#   record_key(): sets record_key, empty when entries are not recorded.
#   passed_before(variable): true when RECORD holds this key.
#   record_pass(): writes the key to RECORD.
#   end_if_passed_before(note): in a runner, ends it with the note when the
#     entry passed before; otherwise forgets the record, so that only this
#     run's pass writes it again.

# The digest of a file, kept beside the record with the file's size and time:
# a sanitizer build's program is large, and most are the same as last time.
function(file_digest path variable)
  file(SIZE "${path}" size)
  file(TIMESTAMP "${path}" time "%s%f" UTC)
  string(SHA256 name "${path}")
  set(kept "${RECORD}.${name}")
  if(EXISTS "${kept}")
    file(READ "${kept}" line)
    if(line MATCHES "^${size} ${time} ([0-9a-f]+)\n$")
      set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endif()
  file(SHA256 "${path}" digest)
  file(WRITE "${kept}" "${size} ${time} ${digest}\n")
  set(${variable} "${digest}" PARENT_SCOPE)
endfunction()

function(record_key)
  set(record_key "" PARENT_SCOPE)
  if(NOT DEFINED ENV{ORVANE_INPUTS_KEY} OR "$ENV{ORVANE_INPUTS_KEY}" STREQUAL "" OR NOT RECORD)
    return()
  endif()
  file_digest("${PROGRAM}" digest)
  set(text "$ENV{ORVANE_INPUTS_KEY}\n${digest}\n${RECORD_PARTS}\n")
  # DEFINITIONS: the program's definitions that name paths, joined by "|".
  string(REPLACE "|" ";" definitions "${DEFINITIONS}")
  # The match's group is read only after the if that matched: within one if,
  # ${CMAKE_MATCH_1} still holds the previous definition's path.
  foreach(definition IN LISTS definitions)
    if(NOT definition MATCHES "^[A-Za-z_0-9]+=\"?([^\"]+)\"?$")
      continue()
    endif()
    set(path "${CMAKE_MATCH_1}")
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      file_digest("${path}" digest)
      string(APPEND text "${path} ${digest}\n")
    endif()
  endforeach()
  # The environment ctest gives the entry: its shard, its display, its checks.
  foreach(variable GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX ORVANE_OWN_DISPLAY TSAN_OPTIONS)
    if(DEFINED ENV{${variable}})
      string(APPEND text "${variable}=$ENV{${variable}}\n")
    endif()
  endforeach()
  string(SHA256 key "${text}")
  set(record_key "${key}" PARENT_SCOPE)
endfunction()

function(passed_before variable)
  set(${variable} FALSE PARENT_SCOPE)
  record_key()
  if(record_key AND NOT DEFINED ENV{ORVANE_RERUN} AND EXISTS "${RECORD}")
    file(READ "${RECORD}" recorded)
    string(STRIP "${recorded}" recorded)
    if(recorded STREQUAL record_key)
      set(${variable} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

function(record_pass)
  record_key()
  if(record_key)
    file(WRITE "${RECORD}" "${record_key}\n")
  endif()
endfunction()

macro(end_if_passed_before note)
  passed_before(unchanged)
  if(unchanged)
    message("${note}")
    return()
  endif()
  if(RECORD)
    file(REMOVE "${RECORD}")
  endif()
endmacro()
