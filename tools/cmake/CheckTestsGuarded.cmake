# Fails when a test of the build tree BUILD_DIR does not run under orlith-test-guard, which is
# what ends every process a test leaves behind. Discovered tests exist only once the build has
# listed them, so this reads ctest's own list after the build:
#   cmake -DBUILD_DIR=<build tree> -P tools/cmake/CheckTestsGuarded.cmake
if(NOT BUILD_DIR)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<build tree> -P CheckTestsGuarded.cmake")
endif()
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${BUILD_DIR}" --show-only=json-v1
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests of ${BUILD_DIR}: ${errors}")
endif()
string(JSON tests GET "${listing}" tests)
string(JSON count LENGTH "${tests}")
if(count EQUAL 0)
  message(FATAL_ERROR "ctest lists no tests in ${BUILD_DIR}")
endif()
# Reading each test from the document parses all of it again, which takes long for a thousand
# tests; counting the commands that start with the guard does not. Only when that count falls
# short are the tests read one by one, to name those without it.
set(space "[ \t\r\n]*")
string(REGEX MATCHALL "\"command\"${space}:${space}\\[${space}\"[^\"]*/orlith-test-guard\""
       guarded "${listing}")
# A bracket would keep the list from splitting at the semicolons between the matches.
string(REPLACE "[" "" guarded "${guarded}")
list(LENGTH guarded guardedCount)
if(guardedCount EQUAL count)
  message(STATUS "All ${count} tests run under orlith-test-guard.")
  return()
endif()
set(unguarded)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON test GET "${tests}" ${index})
  string(JSON name GET "${test}" name)
  string(JSON program ERROR_VARIABLE noCommand GET "${test}" command 0)
  set(programName)
  if(NOT noCommand)
    get_filename_component(programName "${program}" NAME)
  endif()
  if(NOT programName STREQUAL "orlith-test-guard")
    list(APPEND unguarded "${name}")
  endif()
endforeach()
if(unguarded)
  list(JOIN unguarded "\n  " listed)
  message(FATAL_ERROR "Tests that do not run under orlith-test-guard (add them with orlith_tests "
                      "or orlith_guarded_test):\n  ${listed}")
endif()
message(FATAL_ERROR "${guardedCount} of ${count} tests name orlith-test-guard first, yet each test "
                    "read alone does: the listing's format has changed.")
