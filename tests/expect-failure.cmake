# Runs a check on a fixture that must make it fail, and fails unless it does:
#
#   cmake -DEXPECTED=<file> [-DLISTED=<regex>] -P tests/expect-failure.cmake -- <command> [<argument>...]
#
# The command must end with a status other than 0 and print every line of EXPECTED (as written,
# surrounding blanks aside). With LISTED, every line of its output that matches the regular
# expression must be one of them, so the check names nothing the fixture does not hold.

cmake_minimum_required(VERSION 3.25)

set(command "")
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
if(NOT command OR NOT EXPECTED)
  message(FATAL_ERROR "usage: cmake -DEXPECTED=<file> [-DLISTED=<regex>] -P expect-failure.cmake -- <command>")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(status EQUAL 0)
  message(FATAL_ERROR "The check passed; the fixture must make it fail.")
endif()

string(REPLACE "\n" ";" printed "${output}")
set(trimmed "")
foreach(line IN LISTS printed)
  string(STRIP "${line}" line)
  list(APPEND trimmed "${line}")
endforeach()
file(STRINGS ${EXPECTED} expected)
set(wrong "")
foreach(line IN LISTS expected)
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "" AND NOT line IN_LIST trimmed)
    list(APPEND wrong "missing: ${line}")
  endif()
endforeach()
if(LISTED)
  foreach(line IN LISTS trimmed)
    if(line MATCHES "${LISTED}" AND NOT line IN_LIST expected)
      list(APPEND wrong "not expected: ${line}")
    endif()
  endforeach()
endif()
if(wrong)
  list(JOIN wrong "\n  " text)
  message(FATAL_ERROR "The check failed (status ${status}), but not as expected:\n  ${text}")
endif()
