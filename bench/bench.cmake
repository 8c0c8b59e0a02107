# Benchmarks of the five operations behind the plug-ins, as reference
# operations and as fast paths, with the floor of their transcendental
# functions (Google Benchmark). Built only with -DQEL_BENCH=ON; scripts/bench configures a
# Release build with it and runs the suite.
option(QEL_BENCH "Build the benchmark suite (Google Benchmark)" OFF)

if(QEL_BENCH)
  find_package(benchmark REQUIRED)
  # The fitting library's evaluations and fits run in the same executable
  # (bench_fit.cpp); their table follows the operations' one in the results.
  add_executable(qel_bench ${CMAKE_SOURCE_DIR}/bench/bench_operations.cpp ${CMAKE_SOURCE_DIR}/bench/bench_fit.cpp
    ${CMAKE_SOURCE_DIR}/bench/bench_conditions.cpp ${CMAKE_SOURCE_DIR}/bench/bench_distribution.cpp)
  # The fitting rows build their designs with the fitting tests' fixtures.
  target_include_directories(qel_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/fit)
  target_compile_options(qel_bench PRIVATE ${QEL_WARNINGS})
  target_link_libraries(qel_bench PRIVATE qelcore qelfit benchmark::benchmark)
  # Extra compiler flags of the build, for the table of results.
  set(QEL_BENCH_FLAGS "" CACHE STRING "Extra compiler flags of the benchmark build, recorded with the results")
  target_compile_definitions(qel_bench PRIVATE "QEL_BENCH_FLAGS=\"${QEL_BENCH_FLAGS}\""
                             "QEL_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
endif()

# The digits of the fitting benchmarks' fits, to compare two builds of the
# library (bench/fit_digits.cpp).
if(QEL_BENCH)
  add_executable(qel_fit_digits ${CMAKE_SOURCE_DIR}/bench/fit_digits.cpp)
  target_include_directories(qel_fit_digits PRIVATE ${CMAKE_SOURCE_DIR}/tests/fit)
  target_compile_options(qel_fit_digits PRIVATE ${QEL_WARNINGS})
  target_link_libraries(qel_fit_digits PRIVATE qelcore qelfit)
  target_compile_definitions(qel_fit_digits PRIVATE "QEL_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
endif()

# The calibration benchmark: coverage of the intervals, sizes of the tests
# and the fits' maxima on the design classes (bench/calibration.cpp).
if(QEL_BENCH)
  find_package(Threads REQUIRED)
  add_executable(qel_calibration ${CMAKE_SOURCE_DIR}/bench/calibration.cpp)
  target_include_directories(qel_calibration PRIVATE ${CMAKE_SOURCE_DIR}/tests/fit)
  target_compile_options(qel_calibration PRIVATE ${QEL_WARNINGS})
  target_link_libraries(qel_calibration PRIVATE qelcore qelfit Threads::Threads)
endif()
