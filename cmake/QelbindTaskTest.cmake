# qelbind_add_task_test(<name> MODULES <target or file>... SCRIPT <file>
#                       [EXPECT <golden trace>] [STRICT] [INJECT [<code>...]]
#                       [ARGS <host argument>...])
#
# Adds the test <name>: the kit's host, qelhost.exe, run under the
# toolchain's emulator (Wine) with the modules, answered from SCRIPT (with
# --strict under STRICT, and ARGS given to the host as well). The test fails
# when the host does, with the host's own report. With EXPECT, the run's
# trace is also compared with the golden trace in a form that stays the same
# from run to run (see QelbindTraceCompare.cmake), and a difference fails the
# test with a unified diff. With QELBIND_UPDATE_GOLDEN=1 in the environment
# of ctest, the golden file is written from the run instead; a test that
# changed its golden file reports itself as skipped, since it checked
# nothing, and says which file it wrote. With INJECT, the test is the
# host's sweep of error answers (--inject-each with the codes), which fails
# when an injected run faults, hangs or leaks, its table in the output.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindArguments.cmake)

function(qelbind_add_task_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "STRICT" "SCRIPT;EXPECT" "MODULES;ARGS;INJECT")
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
  if(T_EXPECT AND "--json" IN_LIST T_ARGS)
    list(APPEND faults "ARGS: --json with EXPECT: the golden trace is the text trace")
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND faults "no emulator to run the host under: configure with the kit's toolchain file, which names Wine as CMAKE_CROSSCOMPILING_EMULATOR")
  endif()
  qelbind_stop_on_faults("qelbind_add_task_test(${name})" "qelbind_add_task_test(<name> MODULES \
<target or file>... SCRIPT <file> [EXPECT <golden trace>] [STRICT] [INJECT [<code>...]] \
[ARGS <host argument>...])"
    ${faults})

  set(host $<TARGET_FILE:qelbind::qelhost>)
  set(golden "")
  if(T_EXPECT)
    get_filename_component(golden ${T_EXPECT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(host_args --script ${script} ${T_ARGS})
  if(T_STRICT)
    list(APPEND host_args --strict)
  endif()
  if(inject)
    list(APPEND host_args --inject-each ${T_INJECT})
  endif()

  # What the test's run needs, in a file of its own: lists and paths pass
  # through it whole, whatever they hold.
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/qelbind_task_tests)
  set(params ${folder}/${name}$<$<BOOL:$<CONFIG>>:-$<CONFIG>>.cmake)
  set(content "")
  foreach(var name host modules host_args golden)
    string(APPEND content "set(${var} [==[${${var}}]==])\n")
  endforeach()
  string(APPEND content "set(emulator [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])\n")
  string(APPEND content "set(trace [==[${folder}/${name}.trace]==])\n")
  file(GENERATE OUTPUT ${params} CONTENT "${content}")

  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DPARAMS=${params}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QelbindRunTaskTest.cmake)
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "qelbind: golden trace rewritten")
endfunction()
