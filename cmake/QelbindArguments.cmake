# qelbind_argument_faults(<out var> <prefix> [REQUIRED <keyword>...])
#
# Called after cmake_parse_arguments(PARSE_ARGV ... <prefix> ...): sets
# <out var> to one line for each word no keyword took (a misspelt keyword
# such as SOURCE for SOURCES, or a stray value), each keyword given without
# a value, and each required keyword left out; empty when there is none.
include_guard(GLOBAL)

function(qelbind_argument_faults out prefix)
  cmake_parse_arguments(PARSE_ARGV 2 A "" "" "REQUIRED")
  set(faults "")
  foreach(word IN LISTS ${prefix}_UNPARSED_ARGUMENTS)
    if(word MATCHES "^[A-Z][A-Z_]+$")
      list(APPEND faults "unknown keyword ${word}")
    else()
      list(APPEND faults "unexpected argument ${word}")
    endif()
  endforeach()
  foreach(keyword IN LISTS ${prefix}_KEYWORDS_MISSING_VALUES)
    list(APPEND faults "${keyword} needs a value")
  endforeach()
  foreach(keyword IN LISTS A_REQUIRED)
    if(NOT DEFINED ${prefix}_${keyword} AND NOT keyword IN_LIST ${prefix}_KEYWORDS_MISSING_VALUES)
      list(APPEND faults "${keyword} is missing")
    endif()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# qelbind_stop_on_faults(<call> <usage> <fault>...): stops the configuration,
# naming every fault and giving the usage, when there is any.
function(qelbind_stop_on_faults call usage)
  if(ARGN)
    list(JOIN ARGN "; " text)
    message(FATAL_ERROR "${call}: ${text}\nusage: ${usage}")
  endif()
endfunction()
