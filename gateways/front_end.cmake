# The host entry points over the fitting library, QEL_FRONT_END (read from
# api/entry_points.h by CMakeLists.txt): qelreadtrials, qelfit, qelstudies
# (the simulation studies of qelstudy) and the others. Each has its gateway
# gateways/<name>.cpp over the shared gateways/front_end_args.cpp and its
# help file toolbox/<name>.m. Included after fit/fit.cmake.
set(QEL_FRONT_END_ARGS ${CMAKE_SOURCE_DIR}/gateways/front_end_args.cpp)

# Each entry point's real mexFunction through the host layer, plain and with
# sanitizers (LeakSanitizer on: an error path leaving memory behind fails).
function(qel_front_end_variant suffix)
  set(flags ${ARGN})
  if(suffix STREQUAL "_asan")
    set(test_env PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  else()
    set(test_env "")
  endif()
  add_library(qelfrontend${suffix} STATIC ${QEL_FRONT_END_ARGS})
  target_include_directories(qelfrontend${suffix} PUBLIC ${CMAKE_SOURCE_DIR}/gateways)
  target_compile_options(qelfrontend${suffix} PRIVATE ${QEL_WARNINGS} ${flags})
  target_link_libraries(qelfrontend${suffix} PUBLIC qelhost${suffix} qelfit${suffix})
  foreach(entry ${QEL_FRONT_END})
    set(test_source ${CMAKE_SOURCE_DIR}/tests/gateways/test_${entry}.cpp)
    if(EXISTS ${test_source})
      add_executable(test_${entry}${suffix} ${test_source} ${CMAKE_SOURCE_DIR}/gateways/${entry}.cpp
        ${CMAKE_SOURCE_DIR}/host/api_version_stub.cpp)
      target_include_directories(test_${entry}${suffix} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/tests/gateways
        ${CMAKE_SOURCE_DIR}/tests/fit)
      target_compile_options(test_${entry}${suffix} PRIVATE ${QEL_WARNINGS} ${flags})
      target_link_libraries(test_${entry}${suffix} PRIVATE qelfrontend${suffix} GTest::gtest_main)
      gtest_discover_tests(test_${entry}${suffix} TEST_PREFIX "${entry}${suffix}." DISCOVERY_TIMEOUT 60 ${test_env})
    endif()
  endforeach()
endfunction()

if(QEL_TESTS)
  qel_front_end_variant("")
  if(QEL_SANITIZERS)
    qel_front_end_variant("_asan" ${QEL_ASAN_FLAGS})
  endif()
endif()

# The Octave plug-ins, built with Octave's mex tool into toolbox/: the
# shared sources (argument reading, the fitting library, the core) compiled
# once, then one link per entry point. The fitting library fits
# participants on threads, hence -pthread.
if(QEL_OCTAVE)
  set(workdir ${CMAKE_BINARY_DIR}/octave/front_end)
  file(MAKE_DIRECTORY ${workdir})
  file(GLOB fit_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fit/*.h)
  set(octave_flags "CXXFLAGS=-std=c++17 -O2 -Wall -fno-math-errno -pthread" "LDFLAGS=-pthread")
  set(includes -I${CMAKE_SOURCE_DIR}/core -I${CMAKE_SOURCE_DIR}/fit -I${CMAKE_SOURCE_DIR}/gateways)
  set(objects "")
  foreach(source ${QEL_FRONT_END_ARGS} ${QEL_FIT_SOURCES} ${QEL_CORE_SOURCES})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object ${relative})
    string(REGEX REPLACE "\\.cpp$" ".o" object ${object})
    set(object ${workdir}/${object})
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E env ${octave_flags} ${MKOCTFILE} --mex -c ${includes} ${source} -o ${object}
      DEPENDS ${source} ${QEL_CORE_HEADERS} ${fit_headers} ${CMAKE_SOURCE_DIR}/gateways/front_end_args.h
      WORKING_DIRECTORY ${workdir}
      COMMENT "mkoctfile --mex -c ${relative}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(front_end_plugins "")
  foreach(entry ${QEL_FRONT_END})
    set(out ${QEL_TOOLBOX}/${entry}.mex)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E env ${octave_flags} ${MKOCTFILE} --mex ${includes}
              ${CMAKE_SOURCE_DIR}/gateways/${entry}.cpp ${objects} -o ${out}
      DEPENDS ${CMAKE_SOURCE_DIR}/gateways/${entry}.cpp ${CMAKE_SOURCE_DIR}/gateways/front_end_args.h
              ${fit_headers} ${objects}
      WORKING_DIRECTORY ${workdir}
      COMMENT "mkoctfile --mex ${entry}"
      VERBATIM)
    list(APPEND front_end_plugins ${out})
  endforeach()
  add_custom_target(octave_front_end ALL DEPENDS ${front_end_plugins})
  # Part of the plug-ins-only build, which the demonstration runs on.
  add_dependencies(octave_plugins octave_front_end)
endif()
