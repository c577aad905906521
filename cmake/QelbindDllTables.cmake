# Checks a DLL's export and import tables, as QelbindPeExports.cmake reads
# them, against what a task module may carry: one export at ordinal 1, in a
# table of ordinal base 1 and one address slot, and nothing imported but
# Windows' own libraries.

# Libraries every Windows installation has; a task module may import these.
set(QELBIND_SYSTEM_DLLS
  advapi32 bcrypt comctl32 comdlg32 crypt32 dbghelp gdi32 imm32 iphlpapi kernel32 msvcrt
  mswsock netapi32 ntdll ole32 oleaut32 psapi rpcrt4 secur32 setupapi shell32 shlwapi
  user32 userenv uxtheme version winhttp wininet winmm winspool ws2_32 wsock32)

include(${CMAKE_CURRENT_LIST_DIR}/QelbindPeExports.cmake)

function(qelbind_is_system_dll dll result_var)
  string(REGEX REPLACE "\\.(dll|drv)$" "" base "${dll}")
  if(base IN_LIST QELBIND_SYSTEM_DLLS OR base MATCHES "^(api|ext)-ms-win-")
    set(${result_var} TRUE PARENT_SCOPE)
  else()
    set(${result_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# qelbind_check_task_dll(<dll> <objdump> <export> <problems var>)
# One line per problem found; empty when the DLL is a proper task module.
function(qelbind_check_task_dll dll objdump export problems_var)
  qelbind_read_pe_exports(${objdump} ${dll} pe)
  set(exports ${pe_NAMES})
  set(ordinals ${pe_ORDINALS})
  set(imports ${pe_IMPORTS})
  set(problems "")
  set(others ${exports})
  list(REMOVE_ITEM others "${export}")
  if(NOT export IN_LIST exports)
    list(APPEND problems "it does not export ${export}")
  endif()
  if(others)
    list(JOIN others ", " text)
    list(APPEND problems "it exports ${text} besides ${export}: a task module exports its entry alone")
  endif()
  if(exports STREQUAL export AND NOT ordinals STREQUAL "1")
    list(APPEND problems "its export is at ordinal ${ordinals}, not 1")
  endif()
  if(NOT pe_UNNAMED STREQUAL "")
    list(JOIN pe_UNNAMED ", " text)
    list(APPEND problems "it exports ordinal ${text} by number alone: a task module exports its entry alone")
  endif()
  # The table as GNU ld writes it for one export at ordinal 1: base 1, one
  # address slot per export.
  if(NOT pe_BASE EQUAL 1)
    list(APPEND problems "its export table's ordinal base is ${pe_BASE}, not 1")
  endif()
  if(NOT pe_EMPTY STREQUAL "") # ordinal 0 is a false value
    list(JOIN pe_EMPTY ", " text)
    list(APPEND problems "its export table has an empty address slot at ordinal ${text}: one slot per export")
  endif()
  foreach(import IN LISTS imports)
    qelbind_is_system_dll(${import} system)
    if(NOT system)
      list(APPEND problems "it imports ${import}, which is not a Windows system DLL: the host may \
not have it (link the compiler runtime statically, and find the simulator's libraries at run time)")
    endif()
  endforeach()
  set(${problems_var} "${problems}" PARENT_SCOPE)
endfunction()
