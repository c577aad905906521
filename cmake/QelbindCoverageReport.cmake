# The coverage report of task code: cmake -DGCOVR=gcovr -DGCOV=GCOV
# -DROOT=DIR -DREPORT=DIR -DSEARCH=DIR... -P this file. gcovr reads the
# counts (.gcda) and notes (.gcno) found under SEARCH with GCOV, for the
# sources under ROOT alone, each named by its path from ROOT, and writes
# REPORT/index.html (a page for each source, its lines annotated) and
# REPORT/coverage.xml (Cobertura); the lines and branches covered are said
# in one line. The counts are those of every run since they were written
# anew: runs of several tests and several modules add up.
cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE ${REPORT})
file(MAKE_DIRECTORY ${REPORT})
execute_process(COMMAND ${GCOVR} --root ${ROOT} --gcov-executable ${GCOV}
                        --html-details ${REPORT}/index.html --cobertura ${REPORT}/coverage.xml
                        ${SEARCH}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "qelbind: gcovr failed (status ${status}):\n${err}${out}")
endif()

# The totals are the attributes of the report's root element.
file(READ ${REPORT}/coverage.xml xml LIMIT 4096)
set(counts "")
foreach(kind lines branches)
  foreach(part covered valid)
    if(NOT xml MATCHES " ${kind}-${part}=\"([0-9]+)\"")
      message(FATAL_ERROR "qelbind: ${REPORT}/coverage.xml has no ${kind}-${part}")
    endif()
    set(${kind}_${part} ${CMAKE_MATCH_1})
  endforeach()
endforeach()
if(lines_valid EQUAL 0)
  message(FATAL_ERROR "qelbind: no task code built for coverage under ${SEARCH}: configure "
    "with -DQELBIND_COVERAGE=ON (make QELBIND_COVERAGE=ON) and run the task tests first")
endif()

# "3 of 4 (75.0%)", or "none" where the code has no branch.
function(share covered valid out)
  if(valid EQUAL 0)
    set(${out} "none" PARENT_SCOPE)
    return()
  endif()
  math(EXPR tenths "(${covered} * 1000 + ${valid} / 2) / ${valid}")
  math(EXPR whole "${tenths} / 10")
  math(EXPR tenth "${tenths} % 10")
  set(${out} "${covered} of ${valid} (${whole}.${tenth}%)" PARENT_SCOPE)
endfunction()
share(${lines_covered} ${lines_valid} lines)
share(${branches_covered} ${branches_valid} branches)
message("coverage: lines ${lines}, branches ${branches}: ${REPORT}/index.html, ${REPORT}/coverage.xml")
