# The qelbind kit: the imported target qelbind::qelbind (headers, library and
# the static runtime a task module needs) and qelbind_add_task_module();
# qelbind::kerneltrace and qelbind_add_kernel_trace() for the tracing proxy;
# qelbind_add_task_test() for a task's run in the host as a test.
include(${CMAKE_CURRENT_LIST_DIR}/qelbindTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTaskModule.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindKernelTrace.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTaskTest.cmake)
