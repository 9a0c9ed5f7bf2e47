# Checks that each folder includes only the folders below it:
#
#   cmake -DSOURCE_DIR=<top of the sources> -P scripts/check-layers.cmake
#
# Every include is resolved as the compiler finds it: "File.h" first beside the including file,
# then, as <File.h> is, in the public include folders (src/ and the other programs' folders);
# "../session/Session.h" and <session/Session.h> reach session/ as "session/Session.h" does. A
# name found nowhere counts by the folder it is written in; a bare "File.h" that is not beside the
# including file but in one of the client's folders counts for that folder. Every include outside
# the allowed folders is printed; the script then fails.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
# A relative SOURCE_DIR is taken from the current folder, as a shell user means it.
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The client's folders under src/ and what each may include. The table has no cycle: arrows
# point from the application down to the common helpers.
set(layers common draws rules service plan session archive ui app)
set(allowed_common "")
set(allowed_draws common)
set(allowed_rules common)
set(allowed_service common)
set(allowed_plan common draws rules)
set(allowed_session common draws rules plan service)
# The draw archive keeps draw records and plain records of its own; its judge of forecasts is handed in.
set(allowed_archive common draws)
set(allowed_ui common draws plan archive) # the archive's plain records, through StatisticsSource
set(allowed_app common plan service session archive ui)
# The other programs and the benchmarks, beside src/. The updater and the service take nothing of
# the running client; the plan tool replays plans without a session; the benchmarks measure the
# plans and the service's side of the protocol.
set(allowed_server common service)
set(allowed_updater common)
set(allowed_tools common draws rules plan service archive)
set(allowed_bench common draws rules plan service archive) # the service benchmark calls through the client protocol

# The public include folders of the build, searched after the including file's own folder.
set(search_dirs ${SOURCE_DIR}/src ${SOURCE_DIR}/server ${SOURCE_DIR}/updater ${SOURCE_DIR}/tools)

# The client's folder a path lies in (`out` empty when it lies in none).
function(layer_of path out)
  set(layer_found "")
  foreach(layer IN LISTS layers)
    string(FIND "${path}" "${SOURCE_DIR}/src/${layer}/" at)
    if(at EQUAL 0)
      set(layer_found ${layer})
    endif()
  endforeach()
  set(${out} "${layer_found}" PARENT_SCOPE)
endfunction()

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
    get_filename_component(file_dir ${SOURCE_DIR}/${file} DIRECTORY)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*" "\\1" form "${line}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*" "\\2" target "${line}")
      # Where the compiler looks, in its order; the first place that has the file wins.
      set(places ${search_dirs})
      if(form STREQUAL "\"")
        list(PREPEND places ${file_dir})
      endif()
      set(found "")
      foreach(place IN LISTS places)
        if(EXISTS ${place}/${target} AND NOT IS_DIRECTORY ${place}/${target})
          set(found ${place}/${target})
          break()
        endif()
      endforeach()
      if(found STREQUAL "" AND target MATCHES "/")
        # Not there (yet): the client's folder the name points into, from the include folders first.
        foreach(place IN LISTS search_dirs file_dir)
          cmake_path(ABSOLUTE_PATH target BASE_DIRECTORY ${place} NORMALIZE OUTPUT_VARIABLE guess)
          layer_of("${guess}" guessed)
          if(NOT guessed STREQUAL "")
            set(found ${guess})
            break()
          endif()
        endforeach()
      endif()
      set(used "")
      if(NOT found STREQUAL "")
        cmake_path(NORMAL_PATH found)
        layer_of("${found}" used)
      elseif(NOT target MATCHES "/")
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
        if(form STREQUAL "<")
          set(written "<${target}>")
        else()
          set(written "\"${target}\"")
        endif()
        list(APPEND violations "${file}: ${folder}/ includes ${used}/ (${written})")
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
