# The stable form of a trace and the diff of two, as the task tests use
# them: cmake -DCOMPARE=<QelbindTraceCompare.cmake> -P this file.
cmake_minimum_required(VERSION 3.20)
include(${COMPARE})

set(failures "")

# Each case: a trace as the host writes it, and its stable form.
function(stable_case name trace expected)
  qelbind_stable_trace("${trace}" lines)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/stable_trace_case.txt)
  qelbind_write_stable_trace(${file} "${lines}")
  file(READ ${file} actual)
  file(REMOVE ${file})
  if(NOT actual STREQUAL expected)
    list(APPEND failures "${name}: expected\n${expected}got\n${actual}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

stable_case(threads_and_pointers
  "[t.dll 260] kcall_7(id={17, 34, 51}, x1=100, r1=0x010afe54) = 0 -> r1=42
[t.dll 260] BKFMivoIntrDisable(table=0x00000000, caller=\"_pIntr_disableFunc\") = 0
[t.dll 260] internal_malloc(size=256) = 0x70f8d060
[t.dll 260] internal_statusfp() = 0x1f
[t.dll 260] internal_controlfp(bits=0x9001f, mask=0xffff) = 0x1234567
[t.dll 260] kcall_999 [no call has this number] 999 16 12 7 = 0
"
  "[t.dll] kcall_7(id={17, 34, 51}, x1=100, r1=*) = 0 -> r1=42
[t.dll] BKFMivoIntrDisable(table=0x00000000, caller=\"_pIntr_disableFunc\") = 0
[t.dll] internal_malloc(size=256) = *
[t.dll] internal_statusfp() = 0x1f
[t.dll] internal_controlfp(bits=0x9001f, mask=0xffff) = 0x1234567
[t.dll] kcall_999 [no call has this number] 999 16 12 7 = 0
")

# What a task writes is its own: quoted text is kept as it stands, with
# the characters CMake's lists and escapes would take.
stable_case(quoted_text
  "[t.dll 8] internal_OutputDebugString(text=\"at 0x010afe54; [a] \\\" b\\\\ 0x010afe54\\x0a\") = 0
[t.dll 8] kcall_2(name=\"0x12345678\", x1=8, idOut=0x010afe5c) = 0 -> idOut={1, 2, 3}
"
  "[t.dll] internal_OutputDebugString(text=\"at 0x010afe54; [a] \\\" b\\\\ 0x010afe54\\x0a\") = 0
[t.dll] kcall_2(name=\"0x12345678\", x1=8, idOut=*) = 0 -> idOut={1, 2, 3}
")

# Two tasks on their threads: each module's lines in their order, the
# modules by name, the host's own lines last, blank lines and CRs gone.
set(modules_stable "[a.dll] kcall_8(x1=1, x2=2, r1=*) = 0 -> r1=5
[a.dll] _QELMivoAMain@0 returned 0
[b.dll] kcall_5(id={0, 0, 0}) = 0
[b.dll] kcall_6(id={0, 0, 0}) = 0
[b.dll] _QELMivoBMain@0 returned 0
unused: answer 8 -1 @12 7
")
stable_case(modules_one_way
  "[b.dll 12] kcall_5(id={0, 0, 0}) = 0\r
[a.dll 14] kcall_8(x1=1, x2=2, r1=0x010afe54) = 0 -> r1=5\r
[b.dll 12] kcall_6(id={0, 0, 0}) = 0\r

[b.dll 12] _QELMivoBMain@0 returned 0\r
[a.dll 14] _QELMivoAMain@0 returned 0\r
unused: answer 8 -1 @12 7\r
"
  "${modules_stable}")
stable_case(modules_other_way
  "[a.dll 20] kcall_8(x1=1, x2=2, r1=0x0120fe54) = 0 -> r1=5
[a.dll 20] _QELMivoAMain@0 returned 0
[b.dll 16] kcall_5(id={0, 0, 0}) = 0
[b.dll 16] kcall_6(id={0, 0, 0}) = 0
[b.dll 16] _QELMivoBMain@0 returned 0
unused: answer 8 -1 @12 7
"
  "${modules_stable}")
stable_case(already_stable "${modules_stable}" "${modules_stable}")

# Times, when the host was asked for them, left out.
stable_case(times
  "0.000125 [a.dll 20] kcall_8(x1=1, x2=2, r1=0x0130fe54) = 0 -> r1=5 <0.000004>
1.250000 [a.dll 20] _QELMivoAMain@0 returned 0
"
  "[a.dll] kcall_8(x1=1, x2=2, r1=*) = 0 -> r1=5
[a.dll] _QELMivoAMain@0 returned 0
")

# A call's start and its end apart, with another thread's lines between
# (of another module, and of the same): as if nothing came between.
stable_case(started_and_resumed
  "[a.dll 20] kcall_7(id={1, 2, 3}, x1=100, r1=0x0120fe54) <unfinished ...>
[b.dll 16] kcall_5(id={0, 0, 0}) = 0
[a.dll 24] kcall_8(x1=1, x2=2, r1=0x0130fe54) = 0 -> r1=5
[a.dll 20] <... kcall_7 resumed> = 0 -> r1=42
[b.dll 16] kcall_6(id={0, 0, 0}) <unfinished ...>
"
  "[a.dll] kcall_7(id={1, 2, 3}, x1=100, r1=*) = 0 -> r1=42
[a.dll] kcall_8(x1=1, x2=2, r1=*) = 0 -> r1=5
[b.dll] kcall_5(id={0, 0, 0}) = 0
[b.dll] kcall_6(id={0, 0, 0}) <unfinished ...>
")

# Each case: two traces, and the unified diff of their stable forms.
function(diff_case name old new expected)
  qelbind_stable_trace("${old}" old)
  qelbind_stable_trace("${new}" new)
  qelbind_trace_diff("${old}" "${new}" golden run actual)
  if(NOT actual STREQUAL expected)
    list(APPEND failures "${name}: expected\n${expected}got\n${actual}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

# Lines of kcall_16 with x1 from `first` to `last`, each after `lead`: as
# the host writes them ("[t.dll 1]"), or as a diff shows them, marked.
function(trace_lines out lead first last)
  set(text "")
  foreach(i RANGE ${first} ${last})
    string(APPEND text "${lead} kcall_16(id={0, 0, 0}, x1=${i}) = 0\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
trace_lines(twenty "[t.dll 1]" 1 20)
set(head "--- golden\n+++ run\n")

string(REPLACE "x1=10)" "x1=99)" one_changed "${twenty}")
trace_lines(before " [t.dll]" 7 9)
trace_lines(after " [t.dll]" 11 13)
diff_case(one_line_changed "${twenty}" "${one_changed}" "${head}@@ -7,7 +7,7 @@
${before}-[t.dll] kcall_16(id={0, 0, 0}, x1=10) = 0
+[t.dll] kcall_16(id={0, 0, 0}, x1=99) = 0
${after}")

# Changes far apart in hunks of their own; a line gone at the start, one
# more at the end.
string(REPLACE "[t.dll 1] kcall_16(id={0, 0, 0}, x1=1) = 0\n" "" apart "${twenty}")
string(APPEND apart "[t.dll 1] kcall_17(id={0, 0, 0}, r1=0x010afe54, r2=0x010afe58, r3=0x00000000, r4=0x010afe60) = 0 -> r1=1, r2=2, r3=3, r4=4\n")
trace_lines(gone "-[t.dll]" 1 1)
trace_lines(after " [t.dll]" 2 4)
trace_lines(before " [t.dll]" 18 20)
diff_case(changes_apart "${twenty}" "${apart}" "${head}@@ -1,4 +1,3 @@
${gone}${after}@@ -18,3 +17,4 @@
${before}+[t.dll] kcall_17(id={0, 0, 0}, r1=*, r2=*, r3=0x00000000, r4=*) = 0 -> r1=1, r2=2, r3=3, r4=4
")

# Two changes with six lines between them share a hunk.
string(REPLACE "x1=17)" "x1=77)" close "${one_changed}")
trace_lines(before " [t.dll]" 7 9)
trace_lines(between " [t.dll]" 11 16)
trace_lines(after " [t.dll]" 18 20)
diff_case(changes_close "${twenty}" "${close}" "${head}@@ -7,14 +7,14 @@
${before}-[t.dll] kcall_16(id={0, 0, 0}, x1=10) = 0
+[t.dll] kcall_16(id={0, 0, 0}, x1=99) = 0
${between}-[t.dll] kcall_16(id={0, 0, 0}, x1=17) = 0
+[t.dll] kcall_16(id={0, 0, 0}, x1=77) = 0
${after}")

# A golden trace that is empty: every line put in.
trace_lines(two "[t.dll 1]" 1 2)
trace_lines(put "+[t.dll]" 1 2)
diff_case(from_nothing "" "${two}" "${head}@@ -0,0 +1,2 @@\n${put}")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
