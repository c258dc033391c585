# Run by CTest before the tests (see inkmoor_test_groups in Inkmoor.cmake):
# lists a GoogleTest program's tests and writes one CTest test per test
# suite to CTEST_FILE, so that a suite's tests share one process. A
# parameterised test (a name with "/") keeps a process of its own: those
# are the long tests split into shards so that they run side by side.
#
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PREFIX, TEST_PROPERTIES
# (set_tests_properties arguments), TEST_TIMEOUT (seconds per test of a
# suite), CTEST_FILE.
cmake_minimum_required(VERSION 3.20)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Cannot list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}\n${errors}")
endif()

# Suites in the order listed, each with its tests.
set(suites)
set(singles)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)$")
    set(test "${CMAKE_MATCH_1}")
    if(test MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    if(suite MATCHES "/" OR test MATCHES "/")
      list(APPEND singles "${suite}.${test}")
    else()
      string(MAKE_C_IDENTIFIER "${suite}" id)
      if(NOT DEFINED count_${id})
        set(count_${id} 0)
        list(APPEND suites "${suite}")
      endif()
      math(EXPR count_${id} "${count_${id}} + 1")
    endif()
  endif()
endforeach()

# add_test and set_tests_properties lines for one CTest test.
function(emit name filter count)
  # A suite's limit grows with its tests, to a bound that still stops a
  # hung test well inside CI's time.
  math(EXPR timeout "${TEST_TIMEOUT} + 30 * (${count} - 1)")
  if(timeout GREATER 900)
    set(timeout 900)
  endif()
  set(props "${TEST_PROPERTIES}")
  # A test GoogleTest skipped shows as skipped; a suite with other tests
  # passes or fails by those.
  if(count EQUAL 1)
    string(APPEND props " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  string(APPEND out
    "add_test([==[${TEST_PREFIX}${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${TEST_PREFIX}${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " TIMEOUT ${timeout}${props})\n")
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(out "")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" id)
  emit("${suite}" "${suite}.*" ${count_${id}})
endforeach()
foreach(test IN LISTS singles)
  emit("${test}" "${test}" 1)
endforeach()
file(WRITE "${CTEST_FILE}" "${out}")
