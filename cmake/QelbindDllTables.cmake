# Reads a DLL's export and import tables with GNU objdump, and checks them
# against what a task module may carry: one export at ordinal 1 and nothing
# imported but Windows' own libraries.

# Libraries every Windows installation has; a task module may import these.
set(QELBIND_SYSTEM_DLLS
  advapi32 bcrypt comctl32 comdlg32 crypt32 dbghelp gdi32 imm32 iphlpapi kernel32 msvcrt
  mswsock netapi32 ntdll ole32 oleaut32 psapi rpcrt4 secur32 setupapi shell32 shlwapi
  user32 userenv uxtheme version winhttp wininet winmm winspool ws2_32 wsock32)

# qelbind_read_dll_tables(<dll> <objdump> <exports var> <ordinals var> <imports var>)
# Export names, their ordinals (same order) and imported library names, lower case.
function(qelbind_read_dll_tables dll objdump exports_var ordinals_var imports_var)
  execute_process(COMMAND ${objdump} -p ${dll}
    OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read the tables of ${dll} with ${objdump}: ${errors}")
  endif()
  # The export address table lists "[   0] +base[   1] 1040 ..." and the name
  # table "[   0] name"; both sit between the export heading and the next section.
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\]" ordinal_lines "${headers}")
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n+][^\n]*" name_lines "${headers}")
  set(ordinals "")
  foreach(line IN LISTS ordinal_lines)
    string(REGEX REPLACE ".*\\+base\\[ *([0-9]+)\\]" "\\1" ordinal "${line}")
    list(APPEND ordinals ${ordinal})
  endforeach()
  set(names "")
  foreach(line IN LISTS name_lines)
    string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${headers}")
  set(imports "")
  foreach(line IN LISTS import_lines)
    string(REPLACE "DLL Name: " "" import "${line}")
    string(TOLOWER "${import}" import)
    list(APPEND imports ${import})
  endforeach()
  set(${exports_var} "${names}" PARENT_SCOPE)
  set(${ordinals_var} "${ordinals}" PARENT_SCOPE)
  set(${imports_var} "${imports}" PARENT_SCOPE)
endfunction()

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
  qelbind_read_dll_tables(${dll} ${objdump} exports ordinals imports)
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
  foreach(import IN LISTS imports)
    qelbind_is_system_dll(${import} system)
    if(NOT system)
      list(APPEND problems "it imports ${import}, which is not a Windows system DLL: the host may \
not have it (link the compiler runtime statically, and find the simulator's libraries at run time)")
    endif()
  endforeach()
  set(${problems_var} "${problems}" PARENT_SCOPE)
endfunction()
