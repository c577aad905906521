# Link-time check of a task module: cmake -DDLL=... -DOBJDUMP=... -DEXPORT=... -P this file.
# A module that fails is removed, so that it is neither used nor taken as up to date.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindDllTables.cmake)
qelbind_check_task_dll(${DLL} ${OBJDUMP} ${EXPORT} problems)
if(problems)
  file(REMOVE ${DLL})
  get_filename_component(name ${DLL} NAME)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${name} is not a task module:\n  ${text}")
endif()
