# Cross build for 32-bit x86 Windows with Debian's clang and lld, on the
# mingw-w64 headers and import libraries and GCC's libstdc++ (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(triple i686-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_ASM_COMPILER_TARGET ${triple})
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")
# Both builds read a DLL's tables with the same tools, which also strip
# what GNU ld links (below).
set(CMAKE_STRIP ${triple}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${triple}-objdump CACHE FILEPATH "")

# The sysroot keeps the host's own /usr/include and /usr/lib out of the
# search paths.
set(CMAKE_SYSROOT /usr/${triple})
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# clang does not find GCC's "<version>-posix" folder by itself: name its
# libstdc++ headers, its libraries, and (-B) its crtbegin.o and crtend.o,
# which register the unwind tables that GCC's exception handling walks;
# mingw-w64's own pair does not, and every throw would end the program.
# Threads come from winpthreads.
file(GLOB gcc_dirs /usr/lib/gcc/${triple}/*-posix)
if(NOT gcc_dirs)
  message(FATAL_ERROR "no /usr/lib/gcc/${triple}/*-posix: install g++-mingw-w64-i686-posix")
endif()
list(SORT gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET gcc_dirs 0 gcc_dir)
set(cxx_dir ${gcc_dir}/include/c++)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${cxx_dir} -isystem ${cxx_dir}/${triple} -isystem ${cxx_dir}/backward")
# clang 14 passes an empty class argument (an iterator tag, true_type) in
# no stack word, where GCC passes one: a member function built by one and
# called from code built by the other pops a word too few or too many.
# libstdc++'s compiled part is GCC's, and where clang keeps such a template
# out of line, as it does unoptimised (std::string's _M_construct), the
# linker lets GCC's callers (std::string::substr among them) call clang's
# copy, and the caller returns to a wrong address. Debug builds are
# optimised as far as inlining, which takes those templates inline as
# Release does.
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Og")
set(link_flags "-B${gcc_dir} -L${gcc_dir} -pthread")
# lld's MinGW driver has no --push-state: CMake asks the host's ld whether
# it has, so the answer is given here, and whole archives are linked with
# --whole-archive ... --no-whole-archive.
set(_CMAKE_LINKER_PUSHPOP_STATE_SUPPORTED FALSE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld ${link_flags}")
# DLLs are linked by GNU ld: lld 14 writes every export table with ordinal
# base 0 and an empty slot 0 before the first export, where GNU ld writes
# base 1 and one slot per export, as the kit's check wants of a task module.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=bfd ${link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=bfd ${link_flags}")

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake)
