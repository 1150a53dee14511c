# Test programs are compiled in batches: a few of their sources included by
# one generated source, so that the headers they share (GoogleTest, the
# engine's, the system's) are read and compiled once a batch instead of once a
# file. The batch names its sources by their path in the clone, found through
# the clone's include folder: its text and its compile line are the same in
# every clone, which then finds the batch's object in the compile cache.
# (CMake's own unity builds name each source by its absolute path.)
#
# A source stays out of the batches when it has compile settings of its own
# or when its folder sets ORVANE_OWN_UNIT on it (for code that needs a
# translation unit to itself). Batches keep the order of the program's
# sources.

# Sources a batch holds. In the native build, the test programs' sources
# took 379 CPU s one a unit, 224 s four a batch and about 190 s eight a
# batch: past four, little is left to gain, while a changed source compiles
# again with more others and fewer units are left to run side by side.
set(ORVANE_BATCH_SIZE 4 CACHE STRING "Sources a test program's batch holds (1: no batches)")

# Whether the source can share a translation unit with others.
function(orvane_batchable source out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT source MATCHES "\\.cpp$" OR NOT EXISTS ${source})
    return()
  endif()
  # Only the clone's own sources: a file the build made may not be there yet.
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
  file(RELATIVE_PATH built ${CMAKE_BINARY_DIR} ${source})
  if(relative MATCHES "^\\.\\./" OR NOT built MATCHES "^\\.\\./")
    return()
  endif()
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES ORVANE_OWN_UNIT
      GENERATED)
    get_source_file_property(value ${source} ${property})
    if(value)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Writes the file only when its text changes, so that a new configure does
# not compile the batch again.
function(orvane_write_batch file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# Writes the batch of the sources gathered so far, or keeps a lone source as
# it is.
macro(orvane_flush_batch)
  list(LENGTH batch count)
  if(count EQUAL 1)
    list(APPEND kept ${batch})
  elseif(count GREATER 1)
    math(EXPR number "${number} + 1")
    set(text "// Made by the build: sources of ${target} compiled as one.\n")
    foreach(member IN LISTS batch)
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${member})
      string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.batches/${number}.cpp)
    orvane_write_batch(${file} "${text}")
    list(APPEND kept ${file})
  endif()
  set(batch "")
endmacro()

# orvane_batch_sources(OUT target sources...): the sources for the target,
# those that can share a translation unit gathered into batches of
# ORVANE_BATCH_SIZE. A batch is compiled again when one of its sources
# changes: the compiler lists them among its includes.
function(orvane_batch_sources out target)
  set(kept "")
  set(batch "")
  set(number 0)
  foreach(source IN LISTS ARGN)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    orvane_batchable(${source} batchable)
    if(batchable)
      list(APPEND batch ${source})
      list(LENGTH batch count)
      if(count GREATER_EQUAL ORVANE_BATCH_SIZE)
        orvane_flush_batch()
      endif()
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  orvane_flush_batch()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
