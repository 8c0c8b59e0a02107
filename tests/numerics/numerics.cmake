# Tests of the closed forms at their numerical limits (zero and tiny rate
# sums, large rate x onset spread), against high-precision references
# computed with MPFR. MPFR is a test-only dependency; the plug-ins use the
# standard library alone.
file(GLOB QEL_NUMERICS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/numerics/*.cpp)
if(QEL_NUMERICS_TEST_SOURCES)
  find_path(MPFR_INCLUDE_DIR mpfr.h REQUIRED)
  find_library(MPFR_LIBRARY mpfr REQUIRED)
  find_library(GMP_LIBRARY gmp REQUIRED)
  set(variants "")
  if(QEL_SANITIZERS)
    set(variants _asan)
  endif()
  foreach(suffix "" ${variants})
    add_executable(test_numerics${suffix} ${QEL_NUMERICS_TEST_SOURCES})
    target_include_directories(test_numerics${suffix} PRIVATE ${MPFR_INCLUDE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(test_numerics${suffix} PRIVATE qelcore${suffix} ${MPFR_LIBRARY} ${GMP_LIBRARY} GTest::gtest_main)
    if(suffix STREQUAL "_asan")
      target_compile_options(test_numerics${suffix} PRIVATE ${QEL_ASAN_FLAGS})
    endif()
    gtest_discover_tests(test_numerics${suffix} TEST_PREFIX "numerics${suffix}." DISCOVERY_TIMEOUT 60)
  endforeach()
endif()

