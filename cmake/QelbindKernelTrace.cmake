# qelbind_add_kernel_trace(<target> REAL <kernel library>)
#
# Builds <target> as libqelorkid.dll, a tracing proxy for the given kernel
# library: it exports every name that library exports, at the same ordinals
# (read from the file when the proxy is built); the kernel entries that the
# binding uses are traced, everything else is forwarded to the real library,
# which is to sit beside the proxy renamed libqelorkid-real.dll. After
# linking, the proxy's export table is checked against the real library's.
# REAL is a file, which must exist when the project is configured, or a
# library target of the same project, whose file is read once it is built.
#
# Needs the target qelbind::kerneltrace (the proxy's body) and a toolchain
# that sets CMAKE_OBJDUMP; both come with find_package(qelbind).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindArguments.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTracedEntries.cmake)

# qelbind_link_forwards(<target>): <target> is a DLL whose exports include
# forwards to another DLL. lld 14 cannot place a forward at an ordinal, and
# on x86 it decorates the forward's target; with clang, GNU ld links it.
function(qelbind_link_forwards target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_C_COMPILER_ID STREQUAL "Clang")
    target_link_options(${target} PRIVATE -fuse-ld=bfd)
  endif()
endfunction()

function(qelbind_add_kernel_trace target)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "REAL" "")
  qelbind_argument_faults(faults T REQUIRED REAL)
  if(NOT CMAKE_OBJDUMP)
    list(APPEND faults "it needs objdump: use the kit's toolchain file")
  endif()
  if(NOT CMAKE_CXX_COMPILER_LOADED)
    list(APPEND faults "it links C++: enable it, as in project(<name> CXX)")
  endif()
  if(NOT TARGET qelbind::kerneltrace)
    list(APPEND faults "it needs qelbind::kerneltrace: find_package(qelbind) first")
  endif()
  qelbind_stop_on_faults("qelbind_add_kernel_trace(${target})"
    "qelbind_add_kernel_trace(<target> REAL <kernel library>)" ${faults})
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  if(TARGET ${T_REAL})
    set(real $<TARGET_FILE:${T_REAL}>)
    set(given ${T_REAL}) # the real library as given: its target, or its file
  else()
    get_filename_component(real "${T_REAL}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS "${real}" OR IS_DIRECTORY "${real}")
      message(FATAL_ERROR "qelbind_add_kernel_trace: the real kernel library ${real} does not exist")
    endif()
    include(${scripts}/QelbindPeExports.cmake)
    qelbind_read_pe_exports(${CMAKE_OBJDUMP} ${real} real)
    if(NOT "syscall_entry" IN_LIST real_NAMES)
      message(WARNING "qelbind_add_kernel_trace: ${real} does not export syscall_entry, so it is "
                      "probably not a kernel library: the proxy would trace no kernel call")
    endif()
    set(given ${real})
  endif()

  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.def)
  add_custom_command(OUTPUT ${def}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DREAL=${real} -DOUT=${def}
            -P ${scripts}/QelbindKernelTraceDef.cmake
    DEPENDS ${given} ${scripts}/QelbindKernelTraceDef.cmake ${scripts}/QelbindPeExports.cmake
            ${scripts}/QelbindTracedEntries.cmake ${scripts}/QelbindTableRows.cmake
            ${QELBIND_TRACED_ENTRIES_FILE}
    COMMENT "Reading the exports of ${given}"
    VERBATIM)

  add_library(${target} SHARED ${def})
  # The body is taken whole: its wrappers are reached only from the .def.
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,qelbind::kerneltrace>")
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME libqelorkid SUFFIX .dll LINKER_LANGUAGE CXX)
  qelbind_link_forwards(${target})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DREAL=${real}
            -DPROXY=$<TARGET_FILE:${target}> -P ${scripts}/QelbindKernelTraceCheck.cmake
    VERBATIM)
endfunction()
