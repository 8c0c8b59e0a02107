# The R package r/qel: its tarball built from this source tree
# (scripts/r-package build, which copies core/, fit/ and the plug-ins'
# sources into it), installed into a library under the build tree, and two
# ctest tests: r.testthat runs the package's tests against that library,
# r.check runs R CMD check --no-manual on the tarball (no ERROR, no
# WARNING). Part of the test build (QEL_TESTS), when R is installed.
option(QEL_R "Build the R package into a library under the build tree and test it" ON)

if(QEL_TESTS AND QEL_R)
  find_program(QEL_R_EXECUTABLE R)
  find_program(QEL_RSCRIPT Rscript)
  if(NOT QEL_R_EXECUTABLE OR NOT QEL_RSCRIPT)
    message(STATUS "R not found: the R package and its tests are left out")
  else()
    set(QEL_R_DIR ${CMAKE_BINARY_DIR}/r)
    set(QEL_R_LIBRARY ${QEL_R_DIR}/library)
    file(GLOB_RECURSE r_package_sources CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/core/*.cpp ${CMAKE_SOURCE_DIR}/core/*.h
      ${CMAKE_SOURCE_DIR}/fit/*.cpp ${CMAKE_SOURCE_DIR}/fit/*.h
      ${CMAKE_SOURCE_DIR}/api/*.cpp ${CMAKE_SOURCE_DIR}/api/*.h
      ${CMAKE_SOURCE_DIR}/python/tests/*_reference.json ${CMAKE_SOURCE_DIR}/examples/data/*.csv
      ${CMAKE_SOURCE_DIR}/tests/fit/data/summary_cases.txt
      ${CMAKE_SOURCE_DIR}/r/qel/DESCRIPTION ${CMAKE_SOURCE_DIR}/r/qel/NAMESPACE
      ${CMAKE_SOURCE_DIR}/r/qel/R/*.R ${CMAKE_SOURCE_DIR}/r/qel/man/*.Rd
      ${CMAKE_SOURCE_DIR}/r/qel/src/*.cpp ${CMAKE_SOURCE_DIR}/r/qel/src/*.h ${CMAKE_SOURCE_DIR}/r/qel/src/Makevars
      ${CMAKE_SOURCE_DIR}/r/qel/tests/*.R ${CMAKE_SOURCE_DIR}/r/qel/tests/testthat/*.R)
    set(stamp ${QEL_R_DIR}/installed.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/r-package build ${QEL_R_DIR}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/r-package install ${QEL_R_DIR} ${QEL_R_LIBRARY}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${r_package_sources} ${CMAKE_SOURCE_DIR}/scripts/r-package
      COMMENT "R CMD build and R CMD INSTALL of r/qel into ${QEL_R_LIBRARY}"
      VERBATIM)
    add_custom_target(r_package ALL DEPENDS ${stamp})

    add_test(NAME r.testthat
      COMMAND ${QEL_RSCRIPT} -e
        "library(testthat); library(qel, lib.loc = '${QEL_R_LIBRARY}'); test_dir('${CMAKE_SOURCE_DIR}/r/qel/tests/testthat', reporter = 'summary', stop_on_failure = TRUE)"
      WORKING_DIRECTORY ${QEL_R_DIR})
    add_test(NAME r.check
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/r-package check ${QEL_R_DIR})
  endif()
endif()
