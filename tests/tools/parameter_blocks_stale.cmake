# The generator of the hosts' parameter lists on a copy of their files:
# a block edited by hand is found (and named) by --check and written back
# by a run; a file that lost a block's marker is refused, naming the line.
#   cmake -DGENERATOR=... -DSOURCE=... -DWORK=... -P parameter_blocks_stale.cmake
set(files python/qel/_fit.py r/qel/R/fit.R r/qel/man/qel_fit.Rd r/qel/man/qel_parameters.Rd toolbox/qelfit.m
    toolbox/qelloglik.m)
file(REMOVE_RECURSE ${WORK})
foreach(f ${files})
  get_filename_component(dir ${WORK}/${f} DIRECTORY)
  file(COPY ${SOURCE}/${f} DESTINATION ${dir})
endforeach()

function(run expect_rc expect_text)
  execute_process(COMMAND ${GENERATOR} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT rc EQUAL expect_rc OR NOT "${err}${out}" MATCHES "${expect_text}")
    message(FATAL_ERROR "qel_parameter_blocks ${ARGN}: exit ${rc}, said \"${err}${out}\"; "
                        "expected exit ${expect_rc} saying \"${expect_text}\"")
  endif()
endfunction()

run(0 "^$" --check ${WORK})
file(READ ${WORK}/r/qel/man/qel_fit.Rd committed)
string(REPLACE "\\item{sigma}{Fixed" "\\item{sigma}{Held" edited "${committed}")
file(WRITE ${WORK}/r/qel/man/qel_fit.Rd "${edited}")
run(1 "r/qel/man/qel_fit.Rd differs" --check ${WORK})
run(0 "wrote r/qel/man/qel_fit.Rd" ${WORK})
run(0 "^$" --check ${WORK})
file(READ ${WORK}/r/qel/man/qel_fit.Rd written)
if(NOT written STREQUAL committed)
  message(FATAL_ERROR "the block written back is not the committed one")
endif()

file(READ ${WORK}/toolbox/qelloglik.m help)
string(REPLACE "or fits of QELFIT (their estimates)" "or fits (their estimates)" edited "${help}")
file(WRITE ${WORK}/toolbox/qelloglik.m "${edited}")
run(1 "toolbox/qelloglik.m has no line .*or fits of QELFIT" --check ${WORK})
