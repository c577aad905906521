# The kernel library's entries that the tracing proxy wraps; each is the
# proxy's function traced_<name>. Every other export is forwarded.
set(QELBIND_TRACED_ENTRIES
  syscall_entry BKFMivoIntrDisable BKFMivoIntrEnable
  internal_malloc internal_free internal_realloc internal_pamzalg
  internal_OutputDebugString internal_localtime internal_mktime
  internal_controlfp internal_statusfp internal_clearfp)
set(QELBIND_REAL_KERNEL_MODULE libqelorkid-real)
