# Runs one libFuzzer target as a test and prints how many inputs it reached:
#   cmake -DNAME=... -DFUZZER=... -DRUNS=... -DMAX_LEN=... -DARTIFACTS=... [-DARGS="..."] -P fuzz_run.cmake
# ARGS are the target's own flags, separated by spaces.
# The run is bounded by the input count and, as a safety net, by 30 seconds; a run the time limit stops
# says so. A finding (a crash, an assertion, a leak) fails the test with the fuzzer's own output.
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(
    COMMAND ${FUZZER} ${args} -seed=1 -runs=${RUNS} -max_total_time=30 -max_len=${MAX_LEN} -rss_limit_mb=2048
            -timeout=60 -artifact_prefix=${ARTIFACTS}/
    WORKING_DIRECTORY ${ARTIFACTS}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
string(REGEX MATCH "Done ([0-9]+) runs in ([0-9]+) second" done "${output}")
if(done)
    set(reached ${CMAKE_MATCH_1})
    set(seconds ${CMAKE_MATCH_2})
    if(reached LESS RUNS)
        message("${NAME}: ${reached} of ${RUNS} inputs in ${seconds} s (stopped by the time limit)")
    else()
        message("${NAME}: ${reached} of ${RUNS} inputs in ${seconds} s")
    endif()
endif()
if(NOT result EQUAL 0)
    message("${output}")
    message(FATAL_ERROR "${NAME}: the fuzzer ended with ${result}")
endif()
