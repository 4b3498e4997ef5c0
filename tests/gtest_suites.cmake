# Lists the test suites of one GoogleTest executable and writes a CTest file with one test per suite,
# run in a process of its own as `EXECUTABLE --gtest_filter=Suite.*`:
#   cmake -DEXECUTABLE=... -DWORKING_DIR=... -DCTEST_FILE=... -DTIMEOUT=... -P gtest_suites.cmake
# Run after every link of the executable (tests/CMakeLists.txt, tn_test_executable).
# A suite's COST is its number of test cases, so that CTest starts the long suites first on a clean build.
# A suite counts as skipped only when every case in it was skipped: GoogleTest's summary then ends with the
# list of skipped cases (a failure would follow it), so the pattern is anchored at the end of the output.
execute_process(
    COMMAND ${EXECUTABLE} --gtest_list_tests
    WORKING_DIRECTORY ${WORKING_DIR}
    TIMEOUT 120
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error_output)
if(NOT result EQUAL 0)
    file(REMOVE ${CTEST_FILE})
    message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests ended with ${result}:\n${output}\n${error_output}")
endif()

# The listing: a suite's line "Suite." (typed suites add "  # TypeParam = ..."), then its cases indented by
# two spaces (parameterised cases add "  # GetParam() = ...").
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( |$)")
        set(suite ${CMAKE_MATCH_1})
        list(APPEND suites ${suite})
        set(cases_${suite} 0)
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)( |$)")
        math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
endforeach()

set(skipped "\\[  PASSED  \\] 0 tests\\.\n(\\[  SKIPPED \\][^\n]*\n)+$")
set(script "")
foreach(suite IN LISTS suites)
    # GoogleTest itself skips a disabled suite or case; a suite with nothing to run is left out.
    if(suite MATCHES "^DISABLED_|/DISABLED_" OR cases_${suite} EQUAL 0)
        continue()
    endif()
    string(APPEND script
           "add_test([==[${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
           " TIMEOUT ${TIMEOUT} COST ${cases_${suite}} SKIP_REGULAR_EXPRESSION [==[${skipped}]==])\n")
endforeach()
file(WRITE ${CTEST_FILE} "${script}")
