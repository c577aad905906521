# Coverage of task code: with -DQELBIND_COVERAGE=ON the task modules of
# qelbind_add_task_module are compiled with GCC's --coverage (the kit's
# binding and stand-ins are not), each run of a module adds its counts to
# the .gcda files beside its objects, and the target `coverage` has gcovr
# make an HTML report of the task's sources, a Cobertura XML file and a
# one-line summary from them. The counts are GCC's: clang's need a profile
# runtime that Debian 12 ships for Linux only, so its toolchain is refused.
include_guard(GLOBAL)

option(QELBIND_COVERAGE "Compile task modules for coverage (GCC's --coverage)" OFF)

# The coverage flags of a task module's own code, when the switch is on.
function(qelbind_cover_task target)
  if(QELBIND_COVERAGE)
    # Unoptimised, so that each line's count is that line's; counted
    # atomically, as tasks may run threads.
    target_compile_options(${target} PRIVATE --coverage -O0 -fprofile-update=atomic)
    target_link_options(${target} PRIVATE --coverage)
  endif()
endfunction()

if(QELBIND_COVERAGE)
  if(CMAKE_C_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    get_filename_component(toolchains "${CMAKE_TOOLCHAIN_FILE}" DIRECTORY)
    message(FATAL_ERROR "QELBIND_COVERAGE: Debian 12's clang has no profile runtime for "
      "Windows targets (its libclang_rt.profile is built for Linux only), so task code "
      "built by clang cannot write coverage counts: configure with the GCC toolchain, "
      "-DCMAKE_TOOLCHAIN_FILE=${toolchains}/toolchain-mingw-i686.cmake")
  endif()
  find_program(QELBIND_GCOVR gcovr)
  if(NOT QELBIND_GCOVR)
    message(FATAL_ERROR "QELBIND_COVERAGE: no gcovr to make the report with: install Debian's "
      "package gcovr (apt-get install gcovr)")
  endif()
  # The gcov of the compiler in use: i686-w64-mingw32-gcc-posix has
  # i686-w64-mingw32-gcov-posix.
  if(CMAKE_C_COMPILER)
    set(compiler ${CMAKE_C_COMPILER})
  else()
    set(compiler ${CMAKE_CXX_COMPILER})
  endif()
  string(REGEX REPLACE "(gcc|g\\+\\+)(-[^/]*)?$" "gcov\\2" QELBIND_GCOV "${compiler}")
  if(NOT TARGET coverage)
    add_custom_target(coverage
      COMMAND ${CMAKE_COMMAND} -DGCOVR=${QELBIND_GCOVR} -DGCOV=${QELBIND_GCOV}
              -DROOT=${CMAKE_SOURCE_DIR} -DREPORT=${CMAKE_BINARY_DIR}/coverage
              -DSEARCH=${CMAKE_BINARY_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/QelbindCoverageReport.cmake
      COMMENT "qelbind: the coverage of the task code by the runs so far"
      VERBATIM)
  endif()
endif()
