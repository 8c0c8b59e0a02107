# The Python package: a virtual environment under the build tree that sees
# the system's numpy, scipy, pandas, matplotlib and pytest, the package
# installed into it with pip from this source tree (no package index, no
# build isolation: setuptools and pybind11 come from the system too), and
# one ctest test per test file of python/tests run with pytest in it. Part of
# the test build (QEL_TESTS): the plug-ins-only build leaves it out.
option(QEL_PYTHON "Build the Python package into a virtual environment under the build tree and test it" ON)

if(QEL_TESTS AND QEL_PYTHON)
  # The system interpreter, whose site packages hold the Debian modules.
  find_program(QEL_PYTHON_EXECUTABLE NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT QEL_PYTHON_EXECUTABLE)
    find_program(QEL_PYTHON_EXECUTABLE NAMES python3 REQUIRED)
  endif()

  set(QEL_VENV ${CMAKE_BINARY_DIR}/python/venv)
  set(venv_python ${QEL_VENV}/bin/python)
  add_custom_command(OUTPUT ${venv_python}
    COMMAND ${QEL_PYTHON_EXECUTABLE} -m venv --system-site-packages ${QEL_VENV}
    COMMENT "Python virtual environment in ${QEL_VENV}"
    VERBATIM)

  file(GLOB python_package_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/core/*.cpp ${CMAKE_SOURCE_DIR}/core/*.h
    ${CMAKE_SOURCE_DIR}/api/*.cpp ${CMAKE_SOURCE_DIR}/api/*.h
    ${CMAKE_SOURCE_DIR}/fit/*.cpp ${CMAKE_SOURCE_DIR}/fit/*.h
    ${CMAKE_SOURCE_DIR}/python/src/*.cpp ${CMAKE_SOURCE_DIR}/python/src/*.h
    ${CMAKE_SOURCE_DIR}/python/qel/*.py)
  set(stamp ${CMAKE_BINARY_DIR}/python/installed.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env QEL_BUILD_TEMP=${CMAKE_BINARY_DIR}/python/setuptools QEL_BUILD_JOBS=6
            ${venv_python} -m pip install --quiet --no-build-isolation --no-index --no-deps
            --force-reinstall ${CMAKE_SOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${venv_python} ${python_package_sources}
            ${CMAKE_SOURCE_DIR}/pyproject.toml ${CMAKE_SOURCE_DIR}/setup.py
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "pip install the qel package into ${QEL_VENV}"
    VERBATIM)
  add_custom_target(python_package ALL DEPENDS ${stamp})
  # The reference tests compare with the Octave plug-ins when they are built.
  foreach(octave_target octave_plugins octave_front_end)
    if(TARGET ${octave_target})
      add_dependencies(python_package ${octave_target})
    endif()
  endforeach()

  # A test file some of whose tests were skipped, and none failed, counts as
  # skipped in ctest's summary (pytest's last line then begins "N passed, M
  # skipped" or "M skipped"), and -rs prints why: on a machine set up by the
  # scripts nothing is skipped.
  file(GLOB QEL_PYTHON_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/tests/test_*.py)
  foreach(test_file ${QEL_PYTHON_TESTS})
    get_filename_component(name ${test_file} NAME_WE)
    add_test(NAME python.${name}
      COMMAND ${venv_python} -m pytest -q -rs -p no:cacheprovider ${test_file}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/python)
    set_tests_properties(python.${name} PROPERTIES ENVIRONMENT "MPLBACKEND=Agg"
      SKIP_REGULAR_EXPRESSION "\n[0-9]+ passed, [0-9]+ skipped;\n[0-9]+ skipped")
  endforeach()
endif()
