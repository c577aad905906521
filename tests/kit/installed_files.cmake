# What an install gives a task project: the public headers alone, the
# library, the CMake package, the pkg-config file, the toolchain, and the
# stand-in simulator with the module, laid out as the build lays them out.
cmake_minimum_required(VERSION 3.20)
set(expected
  include/kcall/kcall.h include/hostbind/hostbind.h include/standin/recorder/recorder.h
  lib/libqelbind.a lib/libqelstandin.dll.a lib/libqelkerneltrace.a
  lib/cmake/qelbind/qelbindConfig.cmake lib/cmake/qelbind/qelbindConfigVersion.cmake
  lib/cmake/qelbind/QelbindKernelTrace.cmake
  lib/pkgconfig/qelbind.pc
  share/qelbind/cmake/toolchain-mingw-i686.cmake share/qelbind/tools/wine-run
  share/qelbind/tools/wine-env share/qelbind/tools/task-module
  share/qelbind/make/task-module.mk share/qelbind/tools/wine-up share/qelbind/tools/wine-down
  share/qelbind/tools/standin-run lib/cmake/qelbind/QelbindStandinTest.cmake
  share/qelbind/schema/trace.schema.json share/qelbind/cmake/qelbind_import.cmake
  share/man/man1/qelhost.1 share/man/man7/qelbind.7 share/man/man3/qelbind.3
  share/bash-completion/completions/qelhost
  share/qelbind/examples/mytask/CMakeLists.txt share/qelbind/examples/pump/CMakeLists.txt
  bin/qelhost.exe bin/qelstandin.dll bin/module/libqeljeqrf.dll
  bin/kernels/full/libqelorkid.dll bin/kernels/no_syscall_entry/libqelorkid.dll
  bin/common/both/libqelcommon.dll bin/common/both/libqelcommonD.dll
  bin/common/fallback/libqelcommonD.dll)
set(failures "")
foreach(file IN LISTS expected)
  if(NOT EXISTS ${KIT}/${file})
    list(APPEND failures "missing ${file}")
  endif()
endforeach()

# The headers stand alone: nothing the binding or the stand-ins use inside
# is installed.
file(GLOB_RECURSE headers RELATIVE ${KIT}/include ${KIT}/include/*)
list(SORT headers)
if(NOT headers STREQUAL "hostbind/hostbind.h;kcall/kcall.h;standin/recorder/recorder.h")
  list(APPEND failures "include/ holds ${headers}")
endif()

execute_process(COMMAND ${OBJDUMP} -t ${KIT}/bin/module/libqeljeqrf.dll OUTPUT_VARIABLE symbols)
if(NOT symbols MATCHES "no symbols")
  list(APPEND failures "the installed module keeps its symbol table")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${KIT}:\n  ${text}")
endif()
