# Trial data tests, until the fitting library brings its own build.
add_executable(test_trial_data ${CMAKE_SOURCE_DIR}/tests/fit/test_trial_data.cpp ${CMAKE_SOURCE_DIR}/fit/trial_data.cpp)
target_include_directories(test_trial_data PRIVATE ${CMAKE_SOURCE_DIR}/fit)
target_compile_definitions(test_trial_data PRIVATE QEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_compile_options(test_trial_data PRIVATE ${QEL_WARNINGS})
target_link_libraries(test_trial_data PRIVATE GTest::gtest_main)
gtest_discover_tests(test_trial_data TEST_PREFIX "fit." DISCOVERY_TIMEOUT 60)
