# qelbind_add_standin_test(<name> COMMAND <target or program> [<arg>...]
#                          [TIMEOUT <seconds>] [LABELS <label>...])
# qelbind_discover_standin_tests(<target> [<gtest_discover_tests option>...])
#
# A team's own test program, linked with qelbind::standin, run as a test
# under Wine with the stand-ins on its DLL path (QELBIND_STANDIN_DLL_DIRS:
# qelstandin.dll's folder, the full stand-in kernel's and the common
# libraries'), through the kit's standin-run, which names a DLL the program
# cannot be started without. The first adds one ctest entry; the second
# has GoogleTest's gtest_discover_tests add one for each test of a
# GoogleTest program, run the same way. Both start Wine once by the task
# tests' fixture, with a TIMEOUT (QELBIND_TASK_TEST_TIMEOUT, 60 unless set)
# and the label qelbind. QELBIND_STANDIN_KERNEL names the stand-in kernel
# library a program loads before the task module.
include_guard(GLOBAL)
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindArguments.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTaskTest.cmake)

function(qelbind_standin_runner out)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 runner)
  get_filename_component(tools ${runner} DIRECTORY)
  set(${out} ${tools}/standin-run ${QELBIND_STANDIN_DLL_DIRS} -- PARENT_SCOPE)
endfunction()

function(qelbind_add_standin_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "TIMEOUT" "COMMAND;LABELS")
  qelbind_argument_faults(faults T REQUIRED COMMAND)
  qelbind_test_limits("the program")
  qelbind_stop_on_faults("qelbind_add_standin_test(${name})" "qelbind_add_standin_test(<name> \
COMMAND <target or program> [<arg>...] [TIMEOUT <seconds>] [LABELS <label>...])" ${faults})
  list(POP_FRONT T_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  qelbind_standin_runner(runner)
  add_test(NAME ${name} COMMAND ${runner} ${program} ${T_COMMAND})
  qelbind_wine_fixture(fixture)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS "qelbind;${T_LABELS}"
    FIXTURES_REQUIRED "${fixture}")
endfunction()

function(qelbind_discover_standin_tests target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "qelbind_discover_standin_tests(${target}): no target ${target}: give the GoogleTest program's target, defined before this call")
  endif()
  # The discovery runs the program too, at build time: through the same
  # runner, as the program's emulator.
  qelbind_standin_runner(runner)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${runner})
  qelbind_wine_fixture(fixture)
  set(timeout ${QELBIND_TASK_TEST_TIMEOUT})
  if(NOT timeout)
    set(timeout 60)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT ${timeout}
    PROPERTIES TIMEOUT ${timeout} LABELS qelbind FIXTURES_REQUIRED "${fixture}" ${ARGN})
endfunction()
