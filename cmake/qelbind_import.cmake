# The qelbind kit for a task project, as an SDK's import file: copy this
# file into the project and include it before project():
#
#   cmake_minimum_required(VERSION 3.25)
#   include(qelbind_import.cmake)
#   project(mytask C)
#   find_package(qelbind 1 REQUIRED)
#
# It sets CMAKE_TOOLCHAIN_FILE to the kit's (GCC's, or clang's with
# QELBIND_TOOLCHAIN=clang), unless the configure names one, from the first
# of:
#   QELBIND_KIT (a CMake variable or the environment's): an installed kit's
#     folder, which its toolchain file puts on the package search path;
#   the kit's source tree, fetched by FetchContent from QELBIND_GIT_REPOSITORY
#     at QELBIND_GIT_TAG (main unless given), or taken from the folder
#     FETCHCONTENT_SOURCE_DIR_QELBIND names, as for any FetchContent
#     dependency; at the end of project() it is added as a subproject,
#     and find_package(qelbind) finds it there.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED PROJECT_NAME)
  # Before project(): the toolchain file, which must come first.
  if(NOT QELBIND_TOOLCHAIN)
    set(QELBIND_TOOLCHAIN $ENV{QELBIND_TOOLCHAIN})
  endif()
  if(QELBIND_TOOLCHAIN STREQUAL "clang")
    set(qelbind_toolchain toolchain-clang-mingw-i686.cmake)
  elseif(NOT QELBIND_TOOLCHAIN OR QELBIND_TOOLCHAIN STREQUAL "gcc")
    set(qelbind_toolchain toolchain-mingw-i686.cmake)
  else()
    message(FATAL_ERROR "qelbind_import.cmake: QELBIND_TOOLCHAIN is gcc or clang, not '${QELBIND_TOOLCHAIN}'")
  endif()
  if(NOT QELBIND_KIT)
    set(QELBIND_KIT $ENV{QELBIND_KIT})
  endif()
  if(QELBIND_KIT)
    # A relative folder would be read from one folder here and from another
    # by the compiler checks that include the toolchain file.
    if(NOT IS_ABSOLUTE "${QELBIND_KIT}")
      message(FATAL_ERROR "qelbind_import.cmake: QELBIND_KIT=${QELBIND_KIT} is a relative path: give the kit's folder as a full path")
    elseif(NOT IS_DIRECTORY "${QELBIND_KIT}")
      message(FATAL_ERROR "qelbind_import.cmake: QELBIND_KIT=${QELBIND_KIT} is no folder")
    endif()
    set(qelbind_toolchain "${QELBIND_KIT}/share/qelbind/cmake/${qelbind_toolchain}")
    if(NOT EXISTS "${qelbind_toolchain}")
      message(FATAL_ERROR "qelbind_import.cmake: QELBIND_KIT=${QELBIND_KIT} is no qelbind kit: it has no ${qelbind_toolchain}")
    endif()
  else()
    include(FetchContent)
    if(NOT FETCHCONTENT_SOURCE_DIR_QELBIND AND NOT QELBIND_GIT_REPOSITORY)
      message(FATAL_ERROR "qelbind_import.cmake: where is the qelbind kit? Give QELBIND_KIT (an installed kit's folder), QELBIND_GIT_REPOSITORY (its source to fetch) or FETCHCONTENT_SOURCE_DIR_QELBIND (its source tree)")
    endif()
    if(NOT QELBIND_GIT_TAG)
      set(QELBIND_GIT_TAG main)
    endif()
    FetchContent_Declare(qelbind GIT_REPOSITORY ${QELBIND_GIT_REPOSITORY} GIT_TAG ${QELBIND_GIT_TAG}
      GIT_SHALLOW TRUE)
    FetchContent_GetProperties(qelbind)
    if(NOT qelbind_POPULATED)
      FetchContent_Populate(qelbind)
    endif()
    set(qelbind_toolchain ${qelbind_SOURCE_DIR}/cmake/${qelbind_toolchain})
    # At the end of project(), this file again, to add the kit (and the
    # project's own file, if it had one there).
    set(QELBIND_IMPORT_SOURCE_DIR ${qelbind_SOURCE_DIR})
    set(QELBIND_IMPORT_BINARY_DIR ${qelbind_BINARY_DIR})
    set(QELBIND_IMPORT_PROJECT_INCLUDE "${CMAKE_PROJECT_INCLUDE}")
    set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_FILE})
  endif()
  if(NOT CMAKE_TOOLCHAIN_FILE)
    set(CMAKE_TOOLCHAIN_FILE "${qelbind_toolchain}")
  endif()
  return()
endif()

# At the end of the project's project() call (and of any later one, the
# kit's own among them, which find it added): the kit as a subproject, and
# find_package(qelbind) answered by it.
if(QELBIND_IMPORT_PROJECT_INCLUDE)
  include(${QELBIND_IMPORT_PROJECT_INCLUDE})
endif()
get_property(added GLOBAL PROPERTY qelbind_import_added)
if(added)
  return()
endif()
set_property(GLOBAL PROPERTY qelbind_import_added TRUE)
add_subdirectory(${QELBIND_IMPORT_SOURCE_DIR} ${QELBIND_IMPORT_BINARY_DIR})
get_directory_property(version DIRECTORY ${QELBIND_IMPORT_SOURCE_DIR} DEFINITION PROJECT_VERSION)
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/qelbind-config.cmake
  "# The qelbind kit, a subproject: its targets and functions are there already.\n")
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/qelbind-config-version.cmake
  VERSION ${version} COMPATIBILITY SameMajorVersion)
