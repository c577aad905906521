# A task module's rules for make, with pkg-config finding the kit. Set,
# then include this file:
#   TASK     the module's file, such as libqelmytask.dll
#   ENTRY    its entry's decorated name, such as _QELMivoMytaskMain@0
#   OBJECTS  its objects, made from the sources by make's own rules
#   LINK     $(CXX) for a task in C++ (default $(CC))
#   SCRIPT   the host's script for `make check` (none: the stand-ins' own answers)
# CFLAGS and CXXFLAGS default to -O2 -Wall -Wextra. With QELBIND_COVERAGE=ON
# the objects are compiled for coverage, each run adds its counts, and
# `make coverage` runs the task in the host (`make check`) and has gcovr
# report on the counts (coverage/index.html, coverage/coverage.xml).
# The kit's task-module command writes the module-definition file and
# checks the module before and after linking, as qelbind_add_task_module does.
CC = i686-w64-mingw32-gcc-posix
CXX = i686-w64-mingw32-g++-posix
CFLAGS ?= -O2 -Wall -Wextra
CXXFLAGS ?= -O2 -Wall -Wextra
# The kit's headers and library stay when flags are given on the command line.
override CPPFLAGS += $(shell pkg-config --cflags qelbind)
override LDLIBS += $(shell pkg-config --libs qelbind)
LINK ?= $(CC)
# As -DQELBIND_COVERAGE=ON does with CMake: the task's own code unoptimised,
# so that each line's count is that line's, counted atomically for threads.
ifneq ($(filter ON on 1,$(QELBIND_COVERAGE)),)
override CFLAGS += --coverage -O0 -fprofile-update=atomic
override CXXFLAGS += --coverage -O0 -fprofile-update=atomic
override LDLIBS += --coverage
endif
KIT := $(shell pkg-config --variable=prefix qelbind)
TASK_TOOLS := $(shell pkg-config --variable=tooldir qelbind)
TASK_MODULE = $(TASK_TOOLS)/task-module
TASK_DEF = $(TASK:.dll=.def)

$(TASK): $(OBJECTS)
	$(TASK_MODULE) def $(ENTRY) $(TASK_DEF)
	$(TASK_MODULE) check-entry $(ENTRY) $(OBJECTS)
	$(LINK) -shared -o $@ $(OBJECTS) $(TASK_DEF) $(LDLIBS)
	$(TASK_MODULE) check $(ENTRY) $@

check: $(TASK)
	$(TASK_TOOLS)/wine-run $(KIT)/bin/qelhost.exe $(if $(SCRIPT),--script $(SCRIPT)) $(TASK)

coverage: check
	$(TASK_MODULE) coverage coverage . .

clean:
	rm -rf $(OBJECTS) $(TASK_DEF) $(TASK) $(OBJECTS:.o=.gcno) $(OBJECTS:.o=.gcda) coverage

.PHONY: check coverage clean
