# A task module's rules for make, with pkg-config finding the kit. Set,
# then include this file:
#   TASK     the module's file, such as libqelmytask.dll
#   ENTRY    its entry's decorated name, such as _QELMivoMytaskMain@0
#   OBJECTS  its objects, made from the sources by make's own rules
#   LINK     $(CXX) for a task in C++ (default $(CC))
# CFLAGS and CXXFLAGS default to -O2 -Wall -Wextra.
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
TASK_MODULE := $(shell pkg-config --variable=tooldir qelbind)/task-module
TASK_DEF = $(TASK:.dll=.def)

$(TASK): $(OBJECTS)
	$(TASK_MODULE) def $(ENTRY) $(TASK_DEF)
	$(TASK_MODULE) check-entry $(ENTRY) $(OBJECTS)
	$(LINK) -shared -o $@ $(OBJECTS) $(TASK_DEF) $(LDLIBS)
	$(TASK_MODULE) check $(ENTRY) $@

clean:
	rm -f $(OBJECTS) $(TASK_DEF) $(TASK)

.PHONY: clean
