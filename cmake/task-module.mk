# Task modules' rules for make, with pkg-config finding the kit. Set, then
# include this file; for one module:
#   TASK     the module's file, such as libqelmytask.dll
#   ENTRY    its entry's decorated name, such as _QELMivoMytaskMain@0
#   OBJECTS  its objects, made from the sources by make's own rules
#   LINK     $(CXX) for a task in C++ (default $(CC))
#   SCRIPT   the host's script for `make check` (none: the stand-ins' own answers)
# or for several, TASKS naming their files and, for each, <file>_ENTRY,
# <file>_OBJECTS, and <file>_LINK, <file>_SCRIPT where wanted.
# QELBIND_TOOLCHAIN is gcc (the default: mingw-w64's GCC) or clang (clang 14
# on mingw-w64's headers and libraries, DLLs linked by GNU ld as the kit's
# CMake toolchain does). CFLAGS and CXXFLAGS default to -O2 -Wall -Wextra.
# `make` builds every module; `make check` runs each in the kit's host
# under Wine, its trace kept beside it as <module>.trace and shown when the
# run fails; `make clean` removes what they made. With QELBIND_COVERAGE=ON
# the objects are compiled for coverage, each run adds its counts, and
# `make coverage` runs the tasks in the host (`make check`) and has gcovr
# report on the counts (coverage/index.html, coverage/coverage.xml). The kit's task-module
# command writes the module-definition file and checks the module before
# and after linking, as qelbind_add_task_module does.
QELBIND_TOOLCHAIN ?= gcc
qelbind_triple := i686-w64-mingw32
ifeq ($(QELBIND_TOOLCHAIN),gcc)
CC = $(qelbind_triple)-gcc-posix
CXX = $(qelbind_triple)-g++-posix
else ifeq ($(QELBIND_TOOLCHAIN),clang)
# clang does not find GCC's "<version>-posix" folder by itself: its
# libstdc++ headers, its libraries and its crtbegin.o are named.
qelbind_gcc_dir := $(lastword $(sort $(wildcard /usr/lib/gcc/$(qelbind_triple)/*-posix)))
ifeq ($(qelbind_gcc_dir),)
$(error QELBIND_TOOLCHAIN=clang needs mingw-w64's GCC libraries: apt-get install g++-mingw-w64-i686-posix)
endif
qelbind_cxx_dir := $(qelbind_gcc_dir)/include/c++
CC = clang --target=$(qelbind_triple) --sysroot=/usr/$(qelbind_triple)
CXX = clang++ --target=$(qelbind_triple) --sysroot=/usr/$(qelbind_triple) \
      -isystem $(qelbind_cxx_dir) -isystem $(qelbind_cxx_dir)/$(qelbind_triple) \
      -isystem $(qelbind_cxx_dir)/backward
qelbind_link_flags = -fuse-ld=bfd -B$(qelbind_gcc_dir) -L$(qelbind_gcc_dir) -pthread
else
$(error QELBIND_TOOLCHAIN=$(QELBIND_TOOLCHAIN): the kit's toolchains are gcc and clang)
endif
CFLAGS ?= -O2 -Wall -Wextra
CXXFLAGS ?= -O2 -Wall -Wextra
# The kit's headers and library stay when flags are given on the command
# line; each object's header dependencies are kept beside it (.d).
override CPPFLAGS += $(shell pkg-config --cflags qelbind) -MMD -MP
override LDLIBS += $(shell pkg-config --libs qelbind)
LINK ?= $(CC)
# As -DQELBIND_COVERAGE=ON does with CMake: the task's own code unoptimised,
# so that each line's count is that line's, counted atomically for threads.
ifneq ($(filter ON on 1,$(QELBIND_COVERAGE)),)
override CFLAGS += --coverage -O0 -fprofile-update=atomic
override CXXFLAGS += --coverage -O0 -fprofile-update=atomic
override LDLIBS += --coverage
endif
qelbind_tools := $(shell pkg-config --variable=tooldir qelbind)
qelbind_host := $(shell pkg-config --variable=bindir qelbind)/qelhost.exe
TASK_MODULE := $(qelbind_tools)/task-module

ifdef TASK
TASKS += $(TASK)
$(TASK)_ENTRY ?= $(ENTRY)
$(TASK)_OBJECTS ?= $(OBJECTS)
$(TASK)_SCRIPT ?= $(SCRIPT)
endif
qelbind_objects := $(sort $(foreach task,$(TASKS),$($(task)_OBJECTS)))

all: $(TASKS)

# One module: its definition file, its entry checked, linked, checked.
define qelbind_task
$(1): $$($(1)_OBJECTS)
	$$(TASK_MODULE) def $$($(1)_ENTRY) $(1:.dll=.def)
	$$(TASK_MODULE) check-entry $$($(1)_ENTRY) $$($(1)_OBJECTS)
	$$(or $$($(1)_LINK),$$(LINK)) -shared -o $$@ $$($(1)_OBJECTS) $(1:.dll=.def) $$(LDFLAGS) \
	  $$(qelbind_link_flags) $$(LDLIBS)
	$$(TASK_MODULE) check $$($(1)_ENTRY) $$@

# Its run in the host, answered from its script; on a failure, the trace.
check-$(1): $(1) | qelbind-wine-up
	@$$(qelbind_tools)/wine-run $$(qelbind_host) $$(if $$($(1)_SCRIPT),--script $$($(1)_SCRIPT)) \
	  -o $(1:.dll=.trace) $(1) \
	  || { cat $(1:.dll=.trace); echo "$(1): error: its run in the host failed (trace: $(1:.dll=.trace))" >&2; exit 1; }
endef
$(foreach task,$(TASKS),$(eval $(call qelbind_task,$(task))))

check: $(addprefix check-,$(TASKS))

coverage: check
	$(TASK_MODULE) coverage coverage . .

# Wine's prefix made ready once, before the first run.
qelbind-wine-up:
	@$(qelbind_tools)/wine-up

clean:
	rm -rf $(qelbind_objects) $(qelbind_objects:.o=.d) $(qelbind_objects:.o=.gcno) \
	  $(qelbind_objects:.o=.gcda) $(TASKS) $(TASKS:.dll=.def) $(TASKS:.dll=.trace) coverage

-include $(qelbind_objects:.o=.d)

.PHONY: all check coverage clean qelbind-wine-up $(addprefix check-,$(TASKS))
