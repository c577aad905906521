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

# find_package(qelbind) checks the CMake version this project needs, and
# the version file refuses a target other than 32-bit Windows, naming the
# toolchain file to use.
set(kit ${PROJECT_BINARY_DIR}/kit)
write_basic_package_version_file(${kit}/qelbindBasicVersion.cmake COMPATIBILITY SameMajorVersion)
set(QELBIND_MODULE_DIR lib/cmake/qelbind)
configure_package_config_file(cmake/qelbindConfig.cmake.in ${kit}/install/qelbindConfig.cmake
  INSTALL_DESTINATION lib/cmake/qelbind PATH_VARS QELBIND_MODULE_DIR)
set(QELBIND_TOOLCHAIN "\${CMAKE_CURRENT_LIST_DIR}/../../../share/qelbind/cmake/toolchain-mingw-i686.cmake")
configure_file(cmake/qelbindConfigVersion.cmake.in ${kit}/install/qelbindConfigVersion.cmake @ONLY)
# The build tree is a package as well, `-Dqelbind_DIR=build/kit` with the
# source tree's toolchain file: the targets as built here, the functions
# from the source tree, the stand-ins in build/bin.
export(EXPORT qelbindTargets NAMESPACE qelbind:: FILE ${kit}/qelbindTargets.cmake)
set(QELBIND_MODULE_DIR ${PROJECT_SOURCE_DIR}/cmake)
configure_package_config_file(cmake/qelbindConfig.cmake.in ${kit}/qelbindConfig.cmake
  INSTALL_DESTINATION kit INSTALL_PREFIX ${PROJECT_BINARY_DIR} PATH_VARS QELBIND_MODULE_DIR)
set(QELBIND_TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake)
configure_file(cmake/qelbindConfigVersion.cmake.in ${kit}/qelbindConfigVersion.cmake @ONLY)
install(FILES
  ${kit}/install/qelbindConfig.cmake
  ${kit}/install/qelbindConfigVersion.cmake
  ${kit}/qelbindBasicVersion.cmake
  cmake/QelbindTaskModule.cmake
  cmake/QelbindArguments.cmake
  cmake/QelbindTaskDef.cmake
  cmake/QelbindCheckTaskEntry.cmake
  cmake/QelbindCheckTaskModule.cmake
  cmake/QelbindCoverage.cmake
  cmake/QelbindCoverageReport.cmake
  cmake/QelbindDllTables.cmake
  cmake/QelbindKernelTrace.cmake
  cmake/QelbindKernelTraceCheck.cmake
  cmake/QelbindKernelTraceDef.cmake
  cmake/QelbindPeExports.cmake
  cmake/QelbindRunTaskTest.cmake
  cmake/QelbindStandinTest.cmake
  cmake/QelbindTableRows.cmake
  cmake/QelbindTaskTest.cmake
  cmake/QelbindTraceCompare.cmake
  cmake/QelbindTracedEntries.cmake
  trace/traced_entries.h
  DESTINATION lib/cmake/qelbind)

include(${CMAKE_CURRENT_LIST_DIR}/QelbindManPages.cmake)

# bash completion of the host's options, from its option table and the
# trace's table of formats; under the names it is typed by, for
# bash-completion to find it by the command's.
set(table ${PROJECT_SOURCE_DIR}/standin/host/option_table.inc)
set(completion ${kit}/completion/qelhost)
add_custom_command(OUTPUT ${completion}
  COMMAND ${CMAKE_COMMAND} -DTABLE=${table} -DOUT=${completion}
          -P ${CMAKE_CURRENT_LIST_DIR}/QelhostCompletion.cmake
  DEPENDS ${table} ${PROJECT_SOURCE_DIR}/trace/formats.inc
          ${CMAKE_CURRENT_LIST_DIR}/QelTraceFormats.cmake ${CMAKE_CURRENT_LIST_DIR}/QelbindTableRows.cmake
          ${CMAKE_CURRENT_LIST_DIR}/QelhostCompletion.cmake
  COMMENT "Making the bash completion of qelhost")
add_custom_target(qelhost_completion ALL DEPENDS ${completion})
foreach(command qelhost qelhost.exe wine-run)
  install(FILES ${completion} DESTINATION share/bash-completion/completions RENAME ${command})
endforeach()

configure_file(cmake/qelbind.pc.in ${kit}/qelbind.pc @ONLY)
install(FILES ${kit}/qelbind.pc DESTINATION lib/pkgconfig)

# The toolchain finds the Wine runner at ../tools/ from itself, here as in
# the source tree.
install(FILES cmake/toolchain-mingw-i686.cmake cmake/toolchain-clang-mingw-i686.cmake
  cmake/toolchain-common.cmake cmake/qelbind_import.cmake DESTINATION share/qelbind/cmake)
install(PROGRAMS tools/wine-run tools/wine-up tools/wine-down tools/standin-run tools/task-module
  DESTINATION share/qelbind/tools)
install(FILES tools/wine-env DESTINATION share/qelbind/tools)
# The JSON trace's lines as a JSON Schema, for tools that read traces.
install(FILES schema/trace.schema.json DESTINATION share/qelbind/schema)
install(FILES cmake/task-module.mk DESTINATION share/qelbind/make)

install(PROGRAMS ${QEL_STRIPPED_MODULE} DESTINATION bin/module)

# Templates to copy out of the kit: a task in C and one in C++, each with
# its CMake project, its Makefile and its script, and the tracing proxy's
# project.
install(FILES examples/mytask/CMakeLists.txt examples/mytask/Makefile examples/mytask/mytask.c
  examples/mytask/mytask.script DESTINATION share/qelbind/examples/mytask)
install(FILES examples/pump/CMakeLists.txt examples/pump/Makefile examples/pump/pump.cpp
  examples/pump/pump.script DESTINATION share/qelbind/examples/pump)
# Each template's presets and CI job, the same for both.
foreach(template mytask pump)
  install(FILES examples/CMakePresets.json DESTINATION share/qelbind/examples/${template})
  install(PROGRAMS examples/ci-job.sh DESTINATION share/qelbind/examples/${template})
endforeach()
install(FILES examples/kerneltrace/CMakeLists.txt DESTINATION share/qelbind/examples/kerneltrace)

# The kit as packages: `cpack` in the build folder makes
# qelbind-<version>.tar.gz (the install tree, unpacked anywhere) and
# qelbind_<version>_all.deb (in /opt/qelbind, with the Debian packages the
# kit runs on as its dependencies).
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_NAME qelbind)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME qelbind-${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kit for building and testing simulator task modules (32-bit Windows DLLs)")
set(CPACK_PACKAGE_CONTACT "qelbind maintainers")
# (The archive holds the tree as installed; the Debian package puts it in
# /opt/qelbind, set for that generator alone by the file below.)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/QelbindCPackGenerators.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "cmake (>= 3.25), gcc-mingw-w64-i686-posix, g++-mingw-w64-i686-posix, binutils-mingw-w64-i686, wine, wine32, make, pkg-config")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ninja-build, clang, lld, llvm, man-db")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gcovr, python3-jsonschema")
include(CPack)
