# The kernel library's entries that the tracing proxy wraps; each is the
# proxy's function traced_<name>. Every other export is forwarded.
set(QELBIND_TRACED_ENTRIES
  syscall_entry BKFMivoIntrDisable BKFMivoIntrEnable
  internal_malloc internal_free internal_realloc internal_pamzalg
  internal_OutputDebugString internal_localtime internal_mktime
  internal_controlfp internal_statusfp internal_clearfp)
set(QELBIND_REAL_KERNEL_MODULE libqelorkid-real)

# qelbind_is_traced_export(<name> <kind> <result var>): whether the proxy
# traces the real library's export <name> of kind <kind> (CODE, DATA or
# FORWARD:..., as qelbind_read_pe_exports reads it): a traced entry is code,
# or the real library's own forwarder to code elsewhere.
function(qelbind_is_traced_export name kind result_var)
  if(name IN_LIST QELBIND_TRACED_ENTRIES AND NOT kind STREQUAL "DATA")
    set(${result_var} TRUE PARENT_SCOPE)
  else()
    set(${result_var} FALSE PARENT_SCOPE)
  endif()
endfunction()
