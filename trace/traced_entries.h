/* clang-format off */
/* The one list of the simulator's entries that are traced: every entry of
 * the kernel library that the tracing proxy wraps (all others it forwards)
 * and the common library's entries that its stand-in traces. The catalog of
 * entry names, the proxy's wrappers, its pass-through stubs, its module-
 * definition file and the stand-in kernel's exports all come from here.
 *
 * QEL_TRACED_ENTRY(name, library, class, wrap, result, (params))
 *   library  KERNEL (libqelorkid.dll) or COMMON (libqelcommon.dll)
 *   class    KCALL, INTERRUPT or SERVICE: what the trace calls its events
 *   wrap     how the proxy wraps it: GATE (the kernel call gate), FIXED (a
 *            wrapper of known signature, traced_<name> in traced_entries.cpp),
 *            PASS (the caller's arguments left in place, a stub of
 *            pass_through.S) or NONE (not in the kernel library)
 *   result   how its return value reads: Signed, Unsigned, Bits, Pointer
 *   params   up to four QEL_PARAM(name, kind) in parentheses, kind as
 *            result or String
 *
 * One entry a line, nothing else but comments: the assembler and CMake read
 * this file too. No include guard: each reader defines QEL_TRACED_ENTRY and
 * includes it where it wants the list. */
QEL_TRACED_ENTRY(syscall_entry, KERNEL, KCALL, GATE, Signed, (QEL_PARAM(block, Pointer)))
QEL_TRACED_ENTRY(BKFMivoIntrDisable, KERNEL, INTERRUPT, FIXED, Signed, (QEL_PARAM(table, Pointer), QEL_PARAM(caller, String)))
QEL_TRACED_ENTRY(BKFMivoIntrEnable, KERNEL, INTERRUPT, FIXED, Signed, (QEL_PARAM(table, Pointer), QEL_PARAM(caller, String)))
QEL_TRACED_ENTRY(internal_malloc, KERNEL, SERVICE, FIXED, Pointer, (QEL_PARAM(size, Unsigned)))
QEL_TRACED_ENTRY(internal_free, KERNEL, SERVICE, PASS, Signed, (QEL_PARAM(block, Pointer)))
QEL_TRACED_ENTRY(internal_realloc, KERNEL, SERVICE, FIXED, Pointer, (QEL_PARAM(block, Pointer), QEL_PARAM(size, Unsigned)))
QEL_TRACED_ENTRY(internal_pamzalg, KERNEL, SERVICE, FIXED, Signed, (QEL_PARAM(size, Unsigned), QEL_PARAM(x2, Unsigned), QEL_PARAM(x3, Unsigned)))
QEL_TRACED_ENTRY(internal_OutputDebugString, KERNEL, SERVICE, PASS, Signed, (QEL_PARAM(text, String)))
QEL_TRACED_ENTRY(internal_localtime, KERNEL, SERVICE, PASS, Pointer, (QEL_PARAM(timer, Pointer)))
QEL_TRACED_ENTRY(internal_mktime, KERNEL, SERVICE, PASS, Signed, (QEL_PARAM(record, Pointer)))
QEL_TRACED_ENTRY(internal_controlfp, KERNEL, SERVICE, FIXED, Bits, (QEL_PARAM(bits, Bits), QEL_PARAM(mask, Bits)))
QEL_TRACED_ENTRY(internal_statusfp, KERNEL, SERVICE, FIXED, Bits, ())
QEL_TRACED_ENTRY(internal_clearfp, KERNEL, SERVICE, FIXED, Bits, ())
QEL_TRACED_ENTRY(BKFEucToWincode, COMMON, SERVICE, NONE, Signed, (QEL_PARAM(x1, Signed), QEL_PARAM(x2, Signed), QEL_PARAM(x3, Signed), QEL_PARAM(x4, Signed)))
QEL_TRACED_ENTRY(BKFWincodeToEuc, COMMON, SERVICE, NONE, Signed, (QEL_PARAM(x1, Signed), QEL_PARAM(x2, Signed), QEL_PARAM(x3, Signed), QEL_PARAM(x4, Signed)))
