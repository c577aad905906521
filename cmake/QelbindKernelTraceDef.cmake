# Writes the tracing proxy's module-definition file from the real kernel
# library's export table: every name at its own ordinal, the traced entries
# mapped to the proxy's wrappers, everything else forwarded to the real
# library under its new name, variables marked DATA.
#   cmake -DOBJDUMP=... -DREAL=<real dll> -DOUT=<def file> -P QelbindKernelTraceDef.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindPeExports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTracedEntries.cmake)

qelbind_read_pe_exports(${OBJDUMP} ${REAL} real)
if(real_UNNAMED)
  message(FATAL_ERROR "${REAL} exports ordinals without a name (${real_UNNAMED}); "
                      "the proxy forwards exports by name only")
endif()
if(NOT real_NAMES)
  message(FATAL_ERROR "${REAL} exports nothing: is it the kernel library?")
endif()

set(def "LIBRARY libqelorkid.dll\nEXPORTS\n")
foreach(name ordinal kind IN ZIP_LISTS real_NAMES real_ORDINALS real_KINDS)
  qelbind_is_traced_export(${name} ${kind} traced)
  if(traced)
    string(APPEND def "    ${name} = traced_${name} @${ordinal}\n")
  elseif(kind STREQUAL "DATA")
    string(APPEND def "    ${name} = ${QELBIND_REAL_KERNEL_MODULE}.${name} @${ordinal} DATA\n")
  else()
    string(APPEND def "    ${name} = ${QELBIND_REAL_KERNEL_MODULE}.${name} @${ordinal}\n")
  endif()
endforeach()
file(WRITE ${OUT}.new "${def}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
