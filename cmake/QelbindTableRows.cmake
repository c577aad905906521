# qelbind_table_rows(<out> FILE <file> ROW <macro> FORM <regex> WHAT <word>
#                    [KEEP <n> <value>])
# The names of a C table's rows, each a line `<macro>(name, ...)`, so that
# CMake lists what C++ builds from the same file. FORM is the start a row
# must have, its first group the name; a row of another form stops the
# configure, naming the file and the row. KEEP keeps the rows whose group
# <n> is <value>.
function(qelbind_table_rows out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE;ROW;FORM;WHAT" "KEEP")
  file(STRINGS ${arg_FILE} rows REGEX "^${arg_ROW}\\(")
  set(names "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^${arg_ROW}\\(${arg_FORM}")
      message(FATAL_ERROR "${arg_FILE}: not ${arg_WHAT}: ${row}")
    endif()
    if(arg_KEEP)
      list(GET arg_KEEP 0 group)
      list(GET arg_KEEP 1 value)
      if(NOT CMAKE_MATCH_${group} STREQUAL value)
        continue()
      endif()
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
