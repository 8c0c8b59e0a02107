# The generator of the hosts' lists of parameter kinds (their fields,
# arguments and help lines) from the fitting library's parameter table:
#   scripts/generate                 rewrites the blocks that differ
# and the test parameter_blocks.current fails while a block differs.
add_executable(qel_parameter_blocks ${CMAKE_SOURCE_DIR}/tools/parameter_blocks.cpp)
target_compile_options(qel_parameter_blocks PRIVATE ${QEL_WARNINGS})
target_link_libraries(qel_parameter_blocks PRIVATE qelfit)
if(QEL_TESTS)
  add_test(NAME parameter_blocks.current
    COMMAND qel_parameter_blocks --check ${CMAKE_SOURCE_DIR})
endif()
