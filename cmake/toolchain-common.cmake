# What both toolchain files set beside their compilers.

# Windows programs built here run under Wine (tests, the stand-in host).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)

# Task code is optimised unless the project asks for another build type.
set(CMAKE_BUILD_TYPE_INIT Release)

# Installed in a kit (<prefix>/share/qelbind/cmake/), the toolchain puts its
# own kit on the package search path, so that this file alone finds it.
get_filename_component(qelbind_kit_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
if(EXISTS ${qelbind_kit_prefix}/lib/cmake/qelbind/qelbindConfig.cmake
   AND NOT qelbind_kit_prefix IN_LIST CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_PREFIX_PATH ${qelbind_kit_prefix})
endif()
