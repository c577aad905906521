# Task tests made by qelbind_add_task_test, as a task project uses them from
# the installed kit: passing against golden traces, failing on a changed
# task with the diff, failing with the host's report, rewritten by the
# update switch, and refused calls of the function. The host's stable form
# itself is checked by the host's tests (Stable.*).
# Included by the kit's tests: their kit, fixtures and add_kit_test serve.
set(task_step ${CMAKE_CURRENT_LIST_DIR}/task_test_step.sh)

add_kit_test(task_test_configure REQUIRES kit SETUP task_tests COMMAND ${task_step} configure)
add_kit_test(task_test_passes REQUIRES kit task_tests wine COMMAND ${task_step} passes)
add_kit_test(task_test_changed REQUIRES kit task_tests wine COMMAND ${task_step} changed
  EXPECT "--- [^\n]*/golden/counter.trace\n\\+\\+\\+ this run\n@@ -1,7 \\+1,7 @@\n( [^\n]*\n)( [^\n]*\n)( [^\n]*\n)-\\[libqelcounter.dll\\] kcall_7\\(id={7, 8, 9}, x1=100, r1=\\*\\) = 0 -> r1=42\n\\+\\[libqelcounter.dll\\] kcall_7\\(id={7, 8, 9}, x1=200, r1=\\*\\) = 0 -> r1=42\n.*\nqelbind: the trace differs from the golden trace [^\n]*/golden/counter.trace \\(- golden, \\+ this run, whose trace is [^\n]*/counter_changed.trace\\); if the change is meant, rewrite the golden trace with QELBIND_UPDATE_GOLDEN=1 ctest -R '\\^counter_changed\\$'\n")
# A change at byte 100 of a 200-byte text, past the trace's display limit.
string(REPEAT "[.]" 100 hundred)
string(REPEAT "[.]" 98 dots)
add_kit_test(task_test_text_changed REQUIRES kit task_tests wine COMMAND ${task_step} text-changed
  EXPECT "\n-\\[libqellongtext.dll\\] internal_OutputDebugString\\(text=\"${hundred}a${dots}\\\\x0a\"\\) = 0\n\\+\\[libqellongtext.dll\\] internal_OutputDebugString\\(text=\"${hundred}b${dots}\\\\x0a\"\\) = 0\n")
add_kit_test(task_test_host_fails REQUIRES kit task_tests wine COMMAND ${task_step} fails
  EXPECT "kcall_7\\(id={0, 0, 0}, x1=100, r1=0x[0-9a-f]+\\) = 476 -> r1=0 \\(not copied\\)\n[^\n]*_QELMivoCounterMain@0 returned 476.*qelhost exited with status 3")
add_kit_test(task_test_update REQUIRES kit task_tests wine COMMAND ${task_step} update)
add_kit_test(task_test_result REQUIRES kit task_tests wine COMMAND ${task_step} result
  EXPECT "counter_result [.]+   Passed.*kcall_7[^\n]*= 476[^\n]*\n[^\n]*_QELMivoCounterMain@0 returned 476\nend: failed \\(status=3\\)\n\nqelbind: the tasks returned 476, not -1 \\(RESULT\\)\nqelbind: task test counter_other_result failed\n")
add_kit_test(task_test_timeout REQUIRES kit task_tests wine COMMAND ${task_step} timeout
  EXPECT "timeout: _QELMivoSpinnerMain@0 did not return within 2 s\n[^\n]*end: timeout \\(status=5\\)\n\nqelbind: the run did not end within 2 seconds \\(TIMEOUT\\)[^\n]*\nqelbind: task test spinner failed\n")
add_kit_test(task_test_strict REQUIRES kit task_tests wine COMMAND ${task_step} strict
  EXPECT "uncovered: [^\n]*: no line of the script answers or expects [^\n]*\n.*qelhost exited with status 4")
add_kit_test(task_test_fresh_prefix REQUIRES kit task_tests COMMAND ${task_step} fresh-prefix
  EXPECT "qelbind_wine_up [.]+   Passed.*100% tests passed")
# A run recorded through the proxy built from the kit, made a script and
# replayed in ctest: the task as recorded passes, a changed one fails where
# it departs, with the host's report.
add_kit_test(task_test_replay REQUIRES kit task_tests kit_trace wine COMMAND ${task_step} replay
  EXPECT "module libqelcounter.dll\nexpect BKFMivoIntrDisable [^\n]*\n[^\n]*\nexpect kcall_2 name=\"Counter\" x1=4 idOut=\\* -> 0 idOut={7, 8, 9}\nexpect kcall_7 id={7, 8, 9} x1=100 r1=\\* -> 0 r1=42\n.*counter_replay [.]+   Passed.*line 8: expect kcall_7 id={7, 8, 9} x1=100 r1=\\* -> 0 r1=42. made kcall_7\\(id={7, 8, 9}, x1=200 \\[expected 100\\].*qelhost exited with status 4")

# Calls the function refuses, and what it says of each.
set(bad_calls
  "keyword_as_module|t MODULES qelt SCIPT task.script|SCRIPT is missing. unknown keyword SCIPT"
  "unknown_keyword|t MODULES qelt SCRIPT task.script EXPECTED t.trace|unknown keyword EXPECTED"
  "no_modules|t SCRIPT task.script|MODULES is missing"
  "script_without_value|t MODULES qelt SCRIPT|SCRIPT needs a value"
  "no_such_script|t MODULES qelt SCRIPT none.script|SCRIPT: no file [^\n]*/none.script"
  "no_such_module|t MODULES qelnone SCRIPT task.script|MODULES: qelnone is neither a target defined before this call nor a file"
  "own_output|t MODULES qelt SCRIPT task.script ARGS -o x.txt|ARGS: -o is not for a task test: the test runs the modules and keeps their trace itself"
  "json_with_expect|t MODULES qelt SCRIPT task.script EXPECT t.trace ARGS --json|ARGS: --json with EXPECT: the golden trace is the host's stable form"
  "format_with_expect|t MODULES qelt SCRIPT task.script EXPECT t.trace ARGS --format=tef|ARGS: --format=tef with EXPECT: the golden trace is the host's stable form"
  "inject_with_expect|t MODULES qelt SCRIPT task.script EXPECT t.trace INJECT|EXPECT with INJECT: a sweep's runs have no golden trace")
foreach(case IN LISTS bad_calls)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 call)
  list(GET case 2 message)
  # Spaces as CMake wraps the message.
  string(REPLACE " " "[ \n]+" message "qelbind_add_task_test\\(t\\): ${message}")
  add_kit_test(task_test_refuses_${name} REQUIRES kit COMMAND ${task_step} bad-call ${name} "${call}"
    EXPECT "${message}.*\nnot configured")
endforeach()
# One build folder for all.
set_tests_properties(task_test_configure task_test_passes task_test_changed task_test_text_changed
  task_test_host_fails task_test_update task_test_replay task_test_result task_test_timeout
  task_test_strict task_test_fresh_prefix PROPERTIES RESOURCE_LOCK task_tests_build)
set_tests_properties(task_test_fresh_prefix PROPERTIES TIMEOUT 300)

# Coverage of task code from its task tests, with CMake and with make: the
# line a test never took shows as not run, counts of two tests and of
# three modules merged, an error line that a sweep of error answers alone
# reaches shown run; the clang toolchain refuses the switch, naming GCC's.
set(coverage_step ${CMAKE_CURRENT_LIST_DIR}/coverage_step.sh)
set(marked "src/branches.c:[0-9]+ hits=1\nsrc/branches.c:[0-9]+ hits=0\n")
add_kit_test(task_coverage_cmake REQUIRES kit wine COMMAND ${coverage_step} cmake
  EXPECT "\ncoverage: lines 19 of 20 \\(95.0%\\), branches 5 of 6 \\(83.3%\\): [^\n]*/coverage-cmake/coverage/index.html, [^\n]*/coverage-cmake/coverage/coverage.xml\n${marked}src/mailbox.c:[0-9]+ hits=1\nsrc/mailbox.c:[0-9]+ hits=1\nsrc/guard.c:[0-9]+ hits=1\n[^\n]*/coverage/index.branches.c[^\n]*.html\n$")
add_kit_test(task_coverage_make REQUIRES kit wine COMMAND ${coverage_step} make
  EXPECT "\ncoverage: lines 7 of 8 \\(87.5%\\), branches 1 of 2 \\(50.0%\\): coverage/index.html, coverage/coverage.xml\n${marked}")
string(REPLACE " " "[ \n]+" clang_refused "QELBIND_COVERAGE: Debian 12's clang has no profile runtime for Windows targets \\(its libclang_rt.profile is built for Linux only\\), so task code built by clang cannot write coverage counts: configure with the GCC toolchain, -DCMAKE_TOOLCHAIN_FILE=[^ ]*/share/qelbind/cmake/toolchain-mingw-i686.cmake")
add_kit_test(task_coverage_clang_refused REQUIRES kit COMMAND ${coverage_step} clang
  EXPECT "${clang_refused}.*\nnot configured")

# Sweeps of error answers (qelhost --inject-each) over tasks built from the
# kit, and as ctest tests (INJECT): a pump that leaks when its mailbox
# cannot be made and faults when its wait fails is caught at both calls and
# passes the third; fixed, it passes every code, and its expectations an
# error turned it away from are named; a task that waits for ever
# is caught when its run's --timeout is up; beside another task, each
# module's calls are counted apart.
set(inject_step ${CMAKE_CURRENT_LIST_DIR}/inject_step.sh)
add_kit_test(inject_configure REQUIRES kit SETUP inject_tasks COMMAND ${inject_step} configure)
set(pump_head "^run +module +place +call +code +status +outcome\n0 +\\(as scripted\\) +- +- +- +0 +_QELMivoPumpMain@0 returned 0\n")
add_kit_test(inject_leak_and_fault REQUIRES kit inject_tasks wine COMMAND ${inject_step} leaky
  EXPECT "${pump_head}1 +libqelpump.dll +1 +kcall_2 +-1 +3 +_QELMivoPumpMain@0 returned -1. leak: 1 block never freed, 64 bytes\n2 +libqelpump.dll +2 +kcall_7 +-1 +3 +fault: exception 0xc0000005 \\(access violation\\) at libqelpump.dll\\+0x[0-9a-f]+\n3 +libqelpump.dll +3 +kcall_8 +-1 +3 +_QELMivoPumpMain@0 returned -1\nqelhost: 3 runs injected, 2 of them faulted, hung or leaked\nstatus 6\n$")
add_kit_test(inject_fixed_passes REQUIRES kit inject_tasks wine COMMAND ${inject_step} fixed
  EXPECT "${pump_head}1 +libqelpump.dll +1 +kcall_2 +-1 +3 +_QELMivoPumpMain@0 returned -1\n2 +libqelpump.dll +1 +kcall_2 +476 +3 +_QELMivoPumpMain@0 returned 476\n3 +libqelpump.dll +2 +kcall_7 +-1 +3 +_QELMivoPumpMain@0 returned -1\n4 +libqelpump.dll +2 +kcall_7 +476 +3 +_QELMivoPumpMain@0 returned 476\n5 +libqelpump.dll +3 +kcall_8 +-1 +3 +_QELMivoPumpMain@0 returned -1\n6 +libqelpump.dll +3 +kcall_8 +476 +3 +_QELMivoPumpMain@0 returned 476\nqelhost: 6 runs injected, 0 of them faulted, hung or leaked\nstatus 0\n$")
# Under expectations, the calls an error turned the task away from are
# named unmet; the task that answers each error with its code passes.
add_kit_test(inject_unmet_passes REQUIRES kit inject_tasks wine COMMAND ${inject_step} checked
  EXPECT "\n1 +libqelpump.dll +1 +kcall_2 +-1 +4 +_QELMivoPumpMain@0 returned -1. unmet: 2 expectations \\(line 3, 4\\)\n2 +libqelpump.dll +2 +kcall_7 +-1 +4 +_QELMivoPumpMain@0 returned -1. unmet: 1 expectation \\(line 4\\)\n3 +libqelpump.dll +3 +kcall_8 +-1 +3 +_QELMivoPumpMain@0 returned -1\nqelhost: 3 runs injected, 0 of them faulted, hung or leaked\nstatus 0\n$")
add_kit_test(inject_json REQUIRES kit inject_tasks wine COMMAND ${inject_step} json
  EXPECT "\n{\"event\":\"injected\",\"run\":2,\"module\":\"libqelpump.dll\",\"place\":2,\"call\":7,\"name\":\"kcall_7\",\"code\":-2147483647,\"status\":3,\"hung\":false,\"found\":true,\"outcome\":\\[{\"kind\":\"fault\",\"text\":\"exception 0xc0000005 \\(access violation\\) at libqelpump.dll\\+0x[0-9a-f]+\"}\\],\"events\":\\[{\"event\":\"fault\",[^\n]*\\]}\n")
add_kit_test(inject_hang REQUIRES kit inject_tasks wine COMMAND ${inject_step} hang
  EXPECT "\n1 +libqelhang.dll +1 +kcall_2 +-1 +5 +hang: _QELMivoHangMain@0 did not return within 10 s\nqelhost: 1 run injected, 1 of them faulted, hung or leaked\nstatus 6\n$")
add_kit_test(inject_task_tests REQUIRES kit inject_tasks wine COMMAND ${inject_step} ctest
  EXPECT "pump_sweep [.]+[*]+Failed.*kcall_7 +-1 +3 +fault: exception 0xc0000005.*qelbind: qelhost exited with status 6.*pump_fixed_sweep [.]+ +Passed.*ctest failed")
add_kit_test(inject_two_modules REQUIRES kit inject_tasks wine COMMAND ${inject_step} two
  EXPECT "^libqelhang.dll +1 +kcall_2 +-1 +5 +[^\n]*hang: _QELMivoHangMain@0 did not return within 5 s[^\n]*\nlibqelpump.dll +1 +kcall_2 +-1 +3 +[^\n]*leak: 1 block never freed[^\n]*\nlibqelpump.dll +2 +kcall_7 +-1 +3 +[^\n]*fault: exception 0xc0000005[^\n]*\nlibqelpump.dll +3 +kcall_8 +-1 +3 +[^\n]*_QELMivoPumpMain@0 returned -1[^\n]*\nqelhost: 4 runs injected, 3 of them faulted, hung or leaked\nstatus 6\n$")
set_tests_properties(inject_hang inject_two_modules PROPERTIES TIMEOUT 60)
# One build folder for all.
set_tests_properties(inject_configure inject_leak_and_fault inject_fixed_passes inject_unmet_passes
  inject_json inject_hang inject_two_modules inject_task_tests PROPERTIES RESOURCE_LOCK inject_build)
