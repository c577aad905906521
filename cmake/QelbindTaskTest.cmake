# qelbind_add_task_test(<name> MODULES <target or file>... SCRIPT <file>
#                       [EXPECT <golden trace>] [STRICT] [RESULT <code>] [INJECT [<code>...]]
#                       [TIMEOUT <seconds>] [LABELS <label>...] [ARGS <host argument>...])
#
# Adds the test <name>: the kit's host, qelhost.exe, run under the
# toolchain's emulator (Wine) with the modules, answered from SCRIPT (with
# --strict --leaks=fail under STRICT, and ARGS given to the host as well). The test fails
# when the host does, with the host's own report; with RESULT, it passes
# when every task returned <code> instead of 0. With EXPECT, the run's
# trace is also compared with the golden trace in a form that stays the same
# from run to run (see QelbindTraceCompare.cmake), and a difference fails the
# test with a unified diff. With QELBIND_UPDATE_GOLDEN=1 in the environment
# of ctest, the golden file is written from the run instead; a test that
# changed its golden file reports itself as skipped, since it checked
# nothing, and says which file it wrote. With INJECT, the test is the
# host's sweep of error answers (--inject-each with the codes), which fails
# when an injected run faults, hangs or leaks, its table in the output.
#
# A run is stopped after TIMEOUT seconds (QELBIND_TASK_TEST_TIMEOUT, 60
# unless set) by the host's --timeout, its trace up to then shown with the
# call the task was in; under INJECT, each injected run. Every task test has the label
# qelbind and the LABELS given. Wine is started once for the test run, by
# a fixture the first call adds (the tests qelbind_wine_up and
# qelbind_wine_down), unless QELBIND_WINE_FIXTURE names the project's own.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindArguments.cmake)

# A test's limit and emulator, for the functions that add tests: sets
# `timeout` (TIMEOUT, else QELBIND_TASK_TEST_TIMEOUT, else 60 seconds) and
# adds to `faults` what is wrong with it, or that no emulator can run WHAT.
macro(qelbind_test_limits what)
  set(timeout ${QELBIND_TASK_TEST_TIMEOUT})
  if(DEFINED T_TIMEOUT)
    set(timeout ${T_TIMEOUT})
  elseif(NOT timeout)
    set(timeout 60)
  endif()
  if(NOT timeout MATCHES "^[1-9][0-9]*$")
    list(APPEND faults "TIMEOUT must be a whole number of seconds (got '${timeout}')")
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND faults "no emulator to run ${what} under: configure with the kit's toolchain file, which names Wine as CMAKE_CROSSCOMPILING_EMULATOR")
  endif()
endmacro()

function(qelbind_add_task_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "STRICT" "SCRIPT;EXPECT;RESULT;TIMEOUT"
    "MODULES;ARGS;LABELS;INJECT")
  # INJECT alone is the sweep with the host's own choice of codes.
  set(inject OFF)
  if(DEFINED T_INJECT OR "INJECT" IN_LIST T_KEYWORDS_MISSING_VALUES)
    set(inject ON)
    list(REMOVE_ITEM T_KEYWORDS_MISSING_VALUES INJECT)
  endif()
  qelbind_argument_faults(faults T REQUIRED MODULES SCRIPT)

  # Each module is a target defined before this call or a file: a word
  # that is neither is most often a misspelt keyword taken as a module.
  set(modules "")
  foreach(module IN LISTS T_MODULES)
    get_filename_component(file ${module} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(TARGET ${module})
      list(APPEND modules $<TARGET_FILE:${module}>)
    elseif(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
      list(APPEND modules ${file})
    elseif(module MATCHES "^[A-Z][A-Z_]+$")
      list(APPEND faults "unknown keyword ${module}")
    else()
      list(APPEND faults "MODULES: ${module} is neither a target defined before this call nor a file")
    endif()
  endforeach()
  if(T_SCRIPT)
    get_filename_component(script ${T_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${script} OR IS_DIRECTORY ${script})
      list(APPEND faults "SCRIPT: no file ${script}")
    endif()
  endif()
  # The test writes the trace where it reads it, as text.
  foreach(option -o --output --to-script --layout --help)
    if(option IN_LIST T_ARGS)
      list(APPEND faults "ARGS: ${option} is not for a task test: the test runs the modules and keeps their trace itself")
    endif()
  endforeach()
  if(T_EXPECT AND inject)
    list(APPEND faults "EXPECT with INJECT: a sweep's runs have no golden trace")
  endif()
  foreach(option IN LISTS T_ARGS)
    if(T_EXPECT AND option MATCHES "^(--json|--format)")
      list(APPEND faults "ARGS: ${option} with EXPECT: the golden trace is the host's stable form")
    endif()
  endforeach()
  if(DEFINED T_RESULT AND NOT T_RESULT MATCHES "^-?[0-9]+$")
    list(APPEND faults "RESULT must be a task's result, a decimal number (got '${T_RESULT}')")
  endif()
  qelbind_test_limits("the host")
  qelbind_stop_on_faults("qelbind_add_task_test(${name})" "qelbind_add_task_test(<name> MODULES \
<target or file>... SCRIPT <file> [EXPECT <golden trace>] [STRICT] [RESULT <code>] \
[INJECT [<code>...]] [TIMEOUT <seconds>] [LABELS <label>...] [ARGS <host argument>...])"
    ${faults})

  set(host $<TARGET_FILE:qelbind::qelhost>)
  set(golden "")
  if(T_EXPECT)
    get_filename_component(golden ${T_EXPECT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(host_args --script ${script} ${T_ARGS})
  if(T_STRICT)
    list(APPEND host_args --strict --leaks=fail)
  endif()
  if(NOT "--timeout" IN_LIST T_ARGS)
    list(APPEND host_args --timeout ${timeout})
  endif()
  if(inject)
    list(APPEND host_args --inject-each ${T_INJECT})
  endif()

  # What the test's run needs, in a file of its own: lists and paths pass
  # through it whole, whatever they hold.
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/qelbind_task_tests)
  set(params ${folder}/${name}$<$<BOOL:$<CONFIG>>:-$<CONFIG>>.cmake)
  set(content "")
  set(result "${T_RESULT}")
  foreach(var name host modules host_args golden result timeout inject)
    string(APPEND content "set(${var} [==[${${var}}]==])\n")
  endforeach()
  string(APPEND content "set(emulator [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])\n")
  string(APPEND content "set(trace [==[${folder}/${name}.trace]==])\n")
  file(GENERATE OUTPUT ${params} CONTENT "${content}")

  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DPARAMS=${params}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QelbindRunTaskTest.cmake)
  # The run ends itself at its timeout with what the task was doing; ctest's
  # own, a little later, is for a run that cannot even do that. A failure is
  # told by its last line, without a CMake call stack into the kit.
  qelbind_wine_fixture(fixture)
  set(labels qelbind ${T_LABELS})
  math(EXPR ctest_timeout "${timeout} + 30")
  if(inject)
    set(ctest_timeout 1500) # a run for each call and code, each bounded by TIMEOUT
  endif()
  set_tests_properties(${name} PROPERTIES
    SKIP_REGULAR_EXPRESSION "qelbind: golden trace rewritten"
    FAIL_REGULAR_EXPRESSION "qelbind: task test [^\n]* failed"
    TIMEOUT ${ctest_timeout} LABELS "${labels}" FIXTURES_REQUIRED "${fixture}")
endfunction()

# qelbind_wine_fixture(<out var>): the name of the fixture that starts Wine
# once for the test run, added with the first task test: the wine-up and
# wine-down beside the kit's Wine runner. A server already running in the
# prefix is used and left running. Empty when the emulator is another.
function(qelbind_wine_fixture out)
  if(DEFINED QELBIND_WINE_FIXTURE)
    set(${out} "${QELBIND_WINE_FIXTURE}" PARENT_SCOPE)
    return()
  endif()
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 runner)
  get_filename_component(tools ${runner} DIRECTORY)
  if(NOT EXISTS ${tools}/wine-up OR NOT EXISTS ${tools}/wine-down)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_property(added GLOBAL PROPERTY qelbind_wine_fixture_added)
  if(NOT added)
    set_property(GLOBAL PROPERTY qelbind_wine_fixture_added TRUE)
    set(stamp ${CMAKE_BINARY_DIR}/qelbind-wine-started)
    add_test(NAME qelbind_wine_up COMMAND ${tools}/wine-up ${stamp})
    add_test(NAME qelbind_wine_down COMMAND ${tools}/wine-down ${stamp})
    set_tests_properties(qelbind_wine_up PROPERTIES FIXTURES_SETUP qelbind_wine LABELS qelbind)
    set_tests_properties(qelbind_wine_down PROPERTIES FIXTURES_CLEANUP qelbind_wine LABELS qelbind)
  endif()
  set(${out} qelbind_wine PARENT_SCOPE)
endfunction()
