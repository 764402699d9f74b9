# Runs one fuzz target for a fixed number of runs: the seed corpus first,
# then mutations of it, from a fixed seed. Fails on a crash, a leak, a
# timeout or an input the sanitizers reject; the input is kept in WORK.
foreach(v FUZZER NAME SEEDS DICT WORK RUNS MAX_LEN)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "run.cmake: ${v} is not set")
  endif()
endforeach()
set(corpus ${WORK}/${NAME}/corpus)
set(artifacts ${WORK}/${NAME}/artifacts/)
file(REMOVE_RECURSE ${WORK}/${NAME})
file(MAKE_DIRECTORY ${corpus} ${artifacts})
# The target's scratch folder goes under a folder of this run's, in memory
# where there is /dev/shm, removed whatever the outcome.
if(IS_DIRECTORY /dev/shm)
  string(RANDOM LENGTH 8 suffix)
  set(tmp /dev/shm/ostrel-fuzz-ctest-${suffix})
else()
  set(tmp ${WORK}/${NAME}/tmp)
endif()
file(MAKE_DIRECTORY ${tmp})
set(ENV{TMPDIR} ${tmp})
execute_process(COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -max_len=${MAX_LEN} -timeout=10 -rss_limit_mb=2048
                        -dict=${DICT} -artifact_prefix=${artifacts} -print_final_stats=1 ${corpus} ${SEEDS}
                RESULT_VARIABLE status)
file(REMOVE_RECURSE ${tmp})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} failed (${status}); the input is in ${artifacts}")
endif()
