# The kit: `cmake --install build --prefix DIR` gives task projects the
# binding (headers, library, CMake package, pkg-config file, toolchain) and
# the stand-in simulator to run them in, laid out under DIR/bin as the build
# lays it out under build/bin.
include(CMakePackageConfigHelpers)

install(FILES kcall/kcall.h DESTINATION include/kcall)
install(FILES hostbind/hostbind.h DESTINATION include/hostbind)
install(TARGETS qelbind EXPORT qelbindTargets ARCHIVE DESTINATION lib)
# The tracing proxy's body, for qelbind_add_kernel_trace.
install(TARGETS qelkerneltrace EXPORT qelbindTargets ARCHIVE DESTINATION lib)
install(EXPORT qelbindTargets NAMESPACE qelbind:: DESTINATION lib/cmake/qelbind)

write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/qelbindConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  cmake/qelbindConfig.cmake
  cmake/QelbindTaskModule.cmake
  cmake/QelbindCheckTaskModule.cmake
  cmake/QelbindDllTables.cmake
  cmake/QelbindKernelTrace.cmake
  cmake/QelbindKernelTraceCheck.cmake
  cmake/QelbindKernelTraceDef.cmake
  cmake/QelbindPeExports.cmake
  cmake/QelbindRunTaskTest.cmake
  cmake/QelbindTaskTest.cmake
  cmake/QelbindTraceCompare.cmake
  cmake/QelbindTracedEntries.cmake
  trace/traced_entries.h
  ${CMAKE_BINARY_DIR}/kit/qelbindConfigVersion.cmake
  DESTINATION lib/cmake/qelbind)

configure_file(cmake/qelbind.pc.in ${CMAKE_BINARY_DIR}/kit/qelbind.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kit/qelbind.pc DESTINATION lib/pkgconfig)

# The toolchain finds the Wine runner at ../tools/ from itself, here as in
# the source tree.
install(FILES cmake/toolchain-mingw-i686.cmake cmake/toolchain-clang-mingw-i686.cmake
  DESTINATION share/qelbind/cmake)
install(PROGRAMS tools/wine-run DESTINATION share/qelbind/tools)
install(FILES tools/wine-env DESTINATION share/qelbind/tools)

install(PROGRAMS ${QEL_STRIPPED_MODULE} DESTINATION bin/module)
