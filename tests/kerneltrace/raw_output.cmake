# Runs the host with a kernel library and a module and matches what it
# wrote, on standard error or on standard output, against EXPECT; every
# line, the host's and the proxy's, ends in LF alone. ctest's own
# PASS_REGULAR_EXPRESSION, like CMake's reading of a text, takes a CRLF as
# LF, so the line ends are read from the bytes.
#   cmake -DRUN=<wine runner> -DHOST=<qelhost.exe> -DKERNEL=<dll> -DMODULE=<dll>
#         -DOUT=<file> -DEXPECT=<regex> [-DREFUSE=<regex>]
#         [-DTRACE=<file> -DTRACE_EXPECT=<regex>] -P raw_output.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${RUN} ${HOST} --kernel ${KERNEL} ${MODULE}
  OUTPUT_FILE ${OUT}.stdout ERROR_FILE ${OUT}.stderr)
file(READ ${OUT}.stdout out)
file(READ ${OUT}.stderr err)
# With TRACE, the proxy's trace file is matched too.
if(DEFINED TRACE)
  file(READ ${TRACE} trace)
  if(NOT trace MATCHES "${TRACE_EXPECT}")
    message(FATAL_ERROR "the proxy's trace does not match ${TRACE_EXPECT}:\n${trace}")
  endif()
endif()
if(NOT err MATCHES "${EXPECT}" AND NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the host's output does not match ${EXPECT}:\n${err}${out}")
endif()
# -DREFUSE=<regex>: what neither stream may hold.
if(DEFINED REFUSE AND ("${err}" MATCHES "${REFUSE}" OR "${out}" MATCHES "${REFUSE}"))
  message(FATAL_ERROR "the host's output holds ${REFUSE}:\n${err}${out}")
endif()
foreach(stream stdout stderr)
  file(READ ${OUT}.${stream} bytes HEX)
  if(bytes MATCHES "^(..)*0d0a")
    message(FATAL_ERROR "a line on ${stream} ends in CRLF:\n${err}${out}")
  endif()
endforeach()
