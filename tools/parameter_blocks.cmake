# The generator of the hosts' lists of parameter kinds and capacity models
# (their fields, arguments and help lines) from the fitting library's
# tables:
#   scripts/generate                 rewrites the blocks that differ
# The test parameter_blocks.current fails while a committed block differs.
add_executable(qel_parameter_blocks ${CMAKE_SOURCE_DIR}/tools/parameter_blocks.cpp)
target_compile_options(qel_parameter_blocks PRIVATE ${QEL_WARNINGS})
target_link_libraries(qel_parameter_blocks PRIVATE qelfit)
if(QEL_TESTS)
  add_test(NAME parameter_blocks.current
    COMMAND qel_parameter_blocks --check ${CMAKE_SOURCE_DIR})
  add_test(NAME parameter_blocks.stale_block_is_found
    COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:qel_parameter_blocks> -DSOURCE=${CMAKE_SOURCE_DIR}
            -DWORK=${CMAKE_BINARY_DIR}/parameter_blocks_stale -P ${CMAKE_SOURCE_DIR}/tests/tools/parameter_blocks_stale.cmake)
endif()
