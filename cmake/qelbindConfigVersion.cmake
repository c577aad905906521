# The kit's version, compatible within its major version, and only for the
# target it is built for: 32-bit x86 Windows, as the kit's toolchain files
# set up. Any other configure is told which file to use.
include(${CMAKE_CURRENT_LIST_DIR}/qelbindBasicVersion.cmake)
if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P STREQUAL "4")
  get_filename_component(toolchain
    ${CMAKE_CURRENT_LIST_DIR}/../../../share/qelbind/cmake/toolchain-mingw-i686.cmake ABSOLUTE)
  set(PACKAGE_VERSION "${PACKAGE_VERSION}, for 32-bit x86 Windows only: configure with -DCMAKE_TOOLCHAIN_FILE=${toolchain}")
  # CMake reads a toolchain file at a build folder's first configure only:
  # one given later is kept in the cache and never used.
  if(NOT WIN32 AND CMAKE_TOOLCHAIN_FILE)
    string(APPEND PACKAGE_VERSION " (this build folder was configured first without it, and CMake reads a toolchain file at the first configure only: cmake --fresh -DCMAKE_TOOLCHAIN_FILE=${toolchain} configures it afresh)")
  endif()
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
