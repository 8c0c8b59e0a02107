# Runs one fuzzer for a bounded time on a fresh copy of its seed corpus, so
# that the committed corpus is never modified; fails on any finding (a crash,
# a sanitizer report, a leak, an input over the time or memory limit).
#   cmake -DFUZZER=<exe> -DSEEDS=<committed corpus> -DWORK=<scratch dir> -P run_fuzzer.cmake
# The run lasts QEL_FUZZ_SECONDS seconds (environment, default 60); 0 runs the
# seeds alone.
if(DEFINED ENV{QEL_FUZZ_SECONDS} AND NOT "$ENV{QEL_FUZZ_SECONDS}" STREQUAL "")
  set(seconds $ENV{QEL_FUZZ_SECONDS})
else()
  set(seconds 60)
endif()
if(NOT seconds MATCHES "^[0-9]+$")
  message(FATAL_ERROR "QEL_FUZZ_SECONDS must be a whole number of seconds, not '${seconds}'")
endif()
if(seconds EQUAL 0)
  set(duration -runs=0)
else()
  set(duration -max_total_time=${seconds})
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${SEEDS}/*)
if(NOT seeds)
  message(FATAL_ERROR "no seed corpus in ${SEEDS}")
endif()
file(COPY ${seeds} DESTINATION ${WORK}/corpus)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
          "ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          ${FUZZER} ${duration} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/
          ${WORK}/corpus
  RESULT_VARIABLE result
  OUTPUT_FILE ${WORK}/fuzz.log
  ERROR_FILE ${WORK}/fuzz.log)
if(NOT result EQUAL 0)
  # The report of the finding is at the end of the log.
  file(READ ${WORK}/fuzz.log log)
  string(LENGTH "${log}" length)
  if(length GREATER 20000)
    math(EXPR start "${length} - 20000")
    string(SUBSTRING "${log}" ${start} -1 log)
  endif()
  file(GLOB artifacts ${WORK}/artifacts/*)
  message(FATAL_ERROR "${log}\nfuzzer finding (exit ${result}); reproduce with: ${FUZZER} <artifact>"
          " (QEL_FUZZ_PRINT=1 prints the decoded argument list). Artifacts: ${artifacts}")
endif()
file(STRINGS ${WORK}/fuzz.log stats REGEX "^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)")
foreach(line ${stats})
  message(STATUS "${line}")
endforeach()
