# Moves each compile definition that names a path of this clone (a test
# program's data or fixture folder, a built file) from its target to the
# target's sources that use it, there or through a header of the tree they
# include. ccache hashes the compile line: a path of the clone in it makes
# the object differ from the same object of another clone, so a clean clone
# would compile every object of such a target again; this way only the few
# sources that use the path do.
#
# The value of a definition on one source holds for every target of the same
# folder that compiles it: two targets that give the same source different
# values stop the configuration.

# Whether the file, or a header of the tree it includes, mentions the name.
function(orvane_file_mentions file name out)
  get_property(scanned GLOBAL PROPERTY "orvane_mentions:${file}:${name}" SET)
  if(scanned)
    get_property(found GLOBAL PROPERTY "orvane_mentions:${file}:${name}")
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()
  # An include cycle ends here.
  set_property(GLOBAL PROPERTY "orvane_mentions:${file}:${name}" FALSE)
  file(READ ${file} text)
  set(found FALSE)
  if(text MATCHES "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)")
    set(found TRUE)
  else()
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
    get_filename_component(folder ${file} DIRECTORY)
    foreach(include IN LISTS includes)
      string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" header "${include}")
      foreach(candidate ${folder}/${header} ${CMAKE_SOURCE_DIR}/${header})
        if(EXISTS ${candidate} AND NOT found)
          orvane_file_mentions(${candidate} ${name} found)
        endif()
      endforeach()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY "orvane_mentions:${file}:${name}" ${found})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(orvane_move_path_definitions target)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(NOT definitions)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(kept "")
  set(moved "")
  foreach(definition IN LISTS definitions)
    # A path of the clone or of the build folder, or one computed at generation (a built file).
    string(FIND "${definition}" "${CMAKE_SOURCE_DIR}/" in_clone)
    string(FIND "${definition}" "${CMAKE_BINARY_DIR}/" in_build)
    string(FIND "${definition}" "$<" computed)
    if(NOT definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=" OR (in_clone EQUAL -1 AND in_build EQUAL -1 AND computed EQUAL -1))
      list(APPEND kept "${definition}")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    list(APPEND moved "${definition}")
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
      if(NOT EXISTS ${source})
        continue()
      endif()
      orvane_file_mentions(${source} ${name} mentions)
      if(NOT mentions)
        continue()
      endif()
      set(key "orvane_definition:${folder}:${source}:${name}")
      get_property(given GLOBAL PROPERTY ${key} SET)
      if(NOT given)
        set_property(GLOBAL PROPERTY ${key} "${definition}")
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS "${definition}")
      else()
        get_property(value GLOBAL PROPERTY ${key})
        if(NOT value STREQUAL definition)
          message(FATAL_ERROR "${source} is given ${value} by one target and ${definition} by ${target}")
        endif()
      endif()
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
  # Kept for the test runner, which takes a built file named here (the game a
  # test starts) as one of the test's inputs.
  set_property(TARGET ${target} PROPERTY ORVANE_PATH_DEFINITIONS "${moved}")
endfunction()

# The targets of every folder of the tree.
function(orvane_move_all_path_definitions)
  orvane_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "UTILITY" AND NOT type STREQUAL "INTERFACE_LIBRARY")
      orvane_move_path_definitions(${target})
    endif()
  endforeach()
endfunction()
