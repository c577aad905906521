# Runs the same tasks twice in the stand-in host with the same script: once
# against the stand-in kernel, taking the host's JSON trace, and once through
# the tracing proxy in front of it, taking the proxy's JSON trace. Every
# event of the kernel library must be the same in both, event by event and
# per module in order, the thread ids, times and pointers aside (parsed, not compared as text).
#   cmake -DRUN=<wine runner> -DHOST=<qelhost.exe> -DPROXY=<proxy dll>
#         -DSCRIPT=<script> -DMODULES=<dll;dll> -DOUT=<folder> -P same_trace.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${OUT})
set(proxy_trace ${OUT}/proxy.jsonl)
file(REMOVE ${proxy_trace})
execute_process(COMMAND ${RUN} ${HOST} --json --script ${SCRIPT} ${MODULES}
  OUTPUT_VARIABLE host_trace RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host without the proxy failed (${rc}):\n${host_trace}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env QEL_TRACE=${proxy_trace} QEL_TRACE_FORMAT=json
                        ${RUN} ${HOST} --json --script ${SCRIPT} --kernel ${PROXY} ${MODULES}
  OUTPUT_VARIABLE ignored RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host through the proxy failed (${rc}):\n${ignored}")
endif()
file(READ ${proxy_trace} proxy_text)

# The events of the kernel library, each without its thread id, in a list
# per module: <prefix>_MODULES and <prefix>_<module>.
function(kernel_events text prefix)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(modules "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    string(JSON event ERROR_VARIABLE error GET "${line}" event)
    if(error)
      message(FATAL_ERROR "not a JSON event: ${line}")
    endif()
    string(JSON name GET "${line}" name)
    if(NOT event MATCHES "^(kcall|interrupt|service)$" OR name MATCHES "^BKF(EucToWincode|WincodeToEuc)$")
      continue() # the host's own events, and the common library's
    endif()
    string(JSON module GET "${line}" module)
    foreach(varies IN ITEMS thread seq ts dur) # each run's own
      string(JSON line REMOVE "${line}" ${varies})
    endforeach()
    # So are the addresses in the task threads' stacks, which lie where
    # the threads of the run (the proxy has one of its own) leave room.
    string(REGEX REPLACE "\"0x[0-9a-f]+\"" "\"pointer\"" line "${line}")
    string(MAKE_C_IDENTIFIER "${module}" key)
    if(NOT key IN_LIST modules)
      list(APPEND modules ${key})
    endif()
    string(REPLACE ";" "\\;" line "${line}")
    list(APPEND ${prefix}_${key} "${line}")
  endforeach()
  set(${prefix}_MODULES ${modules} PARENT_SCOPE)
  foreach(key IN LISTS modules)
    set(${prefix}_${key} "${${prefix}_${key}}" PARENT_SCOPE)
  endforeach()
endfunction()

kernel_events("${host_trace}" host)
kernel_events("${proxy_text}" proxy)
list(SORT host_MODULES)
list(SORT proxy_MODULES)
if(NOT host_MODULES STREQUAL proxy_MODULES OR host_MODULES STREQUAL "")
  message(FATAL_ERROR "modules in the host's trace: ${host_MODULES}; in the proxy's: ${proxy_MODULES}")
endif()
set(compared 0)
foreach(key IN LISTS host_MODULES)
  list(LENGTH host_${key} host_count)
  list(LENGTH proxy_${key} proxy_count)
  if(NOT host_count EQUAL proxy_count)
    list(JOIN host_${key} "\n  " h)
    list(JOIN proxy_${key} "\n  " p)
    message(FATAL_ERROR "${key}: ${host_count} events in the host's trace, ${proxy_count} in the proxy's\nhost:\n  ${h}\nproxy:\n  ${p}")
  endif()
  foreach(host_event proxy_event IN ZIP_LISTS host_${key} proxy_${key})
    string(JSON same EQUAL "${host_event}" "${proxy_event}")
    if(NOT same)
      message(FATAL_ERROR "${key}: the host traced\n  ${host_event}\nthe proxy traced\n  ${proxy_event}")
    endif()
    math(EXPR compared "${compared} + 1")
  endforeach()
endforeach()
message(STATUS "${compared} events the same in both traces (${host_MODULES})")
