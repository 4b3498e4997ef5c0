# Lists the test suites of one GoogleTest executable and writes a CTest file that runs them in processes of
# up to SUITES suites each, as `EXECUTABLE --gtest_filter=A.*:B.*:...` under the name "A+B+...":
#   cmake -DEXECUTABLE=... -DWORKING_DIR=... -DCTEST_FILE=... -DTIMEOUT=... -DSUITES=... -DALONE=A,B,...
#         -P gtest_suites.cmake
# The suites named in ALONE run in a process of their own each (tests/CMakeLists.txt says why).
# Run after every link of the executable (tests/CMakeLists.txt, tn_test_executable).
# A process's COST is its number of test cases, so that CTest starts the long ones first on a clean build.
# A process counts as skipped only when every case in it was skipped: GoogleTest's summary then ends with the
# list of skipped cases (a failure would follow it), so the pattern is anchored at the end of the output.
cmake_policy(VERSION 3.25)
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
string(REPLACE "," ";" alone "${ALONE}")
set(script "")
# Adds the test of one process that runs the suites in the list named by members, of cases cases in all.
macro(add_process members cases)
    list(JOIN ${members} "+" name)
    list(TRANSFORM ${members} APPEND ".*" OUTPUT_VARIABLE patterns)
    list(JOIN patterns ":" filter)
    string(APPEND script
           "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
           " TIMEOUT ${TIMEOUT} COST ${cases} SKIP_REGULAR_EXPRESSION [==[${skipped}]==])\n")
endmacro()
set(group "")
set(group_cases 0)
foreach(suite IN LISTS suites)
    # GoogleTest itself skips a disabled suite or case; a suite with nothing to run is left out.
    if(suite MATCHES "^DISABLED_|/DISABLED_" OR cases_${suite} EQUAL 0)
        continue()
    endif()
    if(suite IN_LIST alone)
        set(single ${suite})
        add_process(single ${cases_${suite}})
        continue()
    endif()
    list(APPEND group ${suite})
    math(EXPR group_cases "${group_cases} + ${cases_${suite}}")
    list(LENGTH group size)
    if(size GREATER_EQUAL SUITES)
        add_process(group ${group_cases})
        set(group "")
        set(group_cases 0)
    endif()
endforeach()
if(group)
    add_process(group ${group_cases})
endif()
file(WRITE ${CTEST_FILE} "${script}")
