# Checks that each folder includes only the folders below it:
#
#   cmake -DSOURCE_DIR=<top of the sources> -P scripts/check-layers.cmake
#
# An include names a folder when it is written "folder/File.h" with one of the client's folders, or
# when it is written "File.h" and that file is not in the including folder but in one of the
# client's folders. Every include outside the allowed folders is printed; the script then fails.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
# A relative SOURCE_DIR is taken from the current folder, as a shell user means it.
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The client's folders under src/ and what each may include. The table has no cycle: arrows
# point from the application down to the common helpers.
set(layers common draws rules service plan session ui app)
set(allowed_common "")
set(allowed_draws common)
set(allowed_rules common)
set(allowed_service common)
set(allowed_plan common draws rules)
set(allowed_session common draws rules plan service)
set(allowed_ui common draws plan)
set(allowed_app common plan service session ui)
# The other programs and the benchmarks, beside src/. The updater and the service take nothing of
# the running client; the plan tool replays plans without a session; the benchmarks measure the
# plans and the service's side of the protocol.
set(allowed_server common service)
set(allowed_updater common)
set(allowed_tools common draws rules plan service)
set(allowed_bench common draws rules plan service) # the service benchmark calls through the client protocol

set(violations "")
set(checked 0)
foreach(folder IN LISTS layers ITEMS server updater tools bench)
  if(folder IN_LIST layers)
    set(dir ${SOURCE_DIR}/src/${folder})
  else()
    set(dir ${SOURCE_DIR}/${folder})
  endif()
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${dir}/*.h ${dir}/*.cpp)
  list(SORT files)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
      set(used "")
      if(target MATCHES "^([A-Za-z_]+)/")
        set(used ${CMAKE_MATCH_1})
      elseif(NOT EXISTS ${dir}/${target})
        foreach(layer IN LISTS layers)
          if(EXISTS ${SOURCE_DIR}/src/${layer}/${target})
            set(used ${layer})
          endif()
        endforeach()
      endif()
      if(used STREQUAL "" OR used STREQUAL folder OR NOT used IN_LIST layers)
        continue()
      endif()
      if(NOT used IN_LIST allowed_${folder})
        list(APPEND violations "${file}: ${folder}/ includes ${used}/ (\"${target}\")")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "No source file found under ${SOURCE_DIR}/src")
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes against the folder order:\n  ${text}")
endif()
message(STATUS "Every folder includes only the folders below it (${checked} files)")
