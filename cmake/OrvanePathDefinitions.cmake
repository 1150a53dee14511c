# Turns each compile definition that names a path of this clone (a test
# program's data or fixture folder, a built file) into a constant of one small
# source the build generates per target, <target>_paths.cpp, defining the
# names that the target's sources use (there or through a header of the tree
# they include); tests/support/build_paths.h declares them all. ccache hashes
# the compile line: a path of the clone in it makes the object differ from the
# same object of another clone, so a clean clone would compile every source
# that uses a path again; this way only the generated sources do, which are
# quick to compile.

# The header declaring every such name mentions them all: the scan for the
# names a source uses does not follow it.
set(ORVANE_BUILD_PATHS_HEADER ${CMAKE_SOURCE_DIR}/tests/support/build_paths.h)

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
        if(EXISTS ${candidate} AND NOT found AND NOT candidate STREQUAL ORVANE_BUILD_PATHS_HEADER)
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
  set(constants "")
  foreach(definition IN LISTS definitions)
    # A path of the clone or of the build folder, or one computed at generation (a built file).
    string(FIND "${definition}" "${CMAKE_SOURCE_DIR}" in_clone)
    string(FIND "${definition}" "${CMAKE_BINARY_DIR}" in_build)
    string(FIND "${definition}" "$<" computed)
    if(NOT definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$" OR (in_clone EQUAL -1 AND in_build EQUAL -1 AND computed EQUAL -1))
      list(APPEND kept "${definition}")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(value "${CMAKE_MATCH_2}")
    if(NOT value MATCHES "^\"[^\"\\]*\"$")
      message(FATAL_ERROR "${target}: ${name} must be a quoted path without quotes or backslashes: ${value}")
    endif()
    list(APPEND moved "${definition}")
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
      if(EXISTS ${source})
        orvane_file_mentions(${source} ${name} mentions)
        if(mentions)
          string(APPEND constants "extern const char ${name}[] = ${value};\n")
          break()
        endif()
      endif()
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
  if(constants)
    get_target_property(binary ${target} BINARY_DIR)
    set(file ${binary}/${target}_paths.cpp)
    file(GENERATE OUTPUT ${file} CONTENT
      "// Made by the build: the paths of this build that ${target} reads.\n#include \"tests/support/build_paths.h\"\n\n${constants}")
    # Compiled without ccache: it names the build folder, so no other clone
    # has its object, and a miss costs ccache twice the compiler's own time.
    add_library(${target}_paths OBJECT EXCLUDE_FROM_ALL ${file})
    set_property(TARGET ${target}_paths PROPERTY CXX_COMPILER_LAUNCHER "")
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_paths>)
  endif()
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
