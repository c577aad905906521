# qelbind_read_pe_exports(<objdump> <dll> <prefix>): the named exports of a
# PE file, read from its headers with objdump, in the order of its name table.
# Sets, in the caller's scope:
#   <prefix>_NAMES     the exported names
#   <prefix>_ORDINALS  the ordinal of each name, in the same order
#   <prefix>_KINDS     for each name: CODE (inside an executable section),
#                      DATA (any other section) or FORWARD:<target>
#   <prefix>_UNNAMED   ordinals exported without a name
#   <prefix>_BASE      the table's ordinal base (1 when there is no table)
#   <prefix>_EMPTY     the ordinals of address slots that hold nothing
#   <prefix>_IMPORTS   the names of the DLLs it imports from, lower case
# Stops with an error naming the file when objdump cannot read it.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
function(qelbind_read_pe_exports objdump dll prefix)
  execute_process(COMMAND ${objdump} -p -h ${dll}
                  OUTPUT_VARIABLE headers ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT headers MATCHES "file format pei-i386")
    message(FATAL_ERROR "cannot read the export table of ${dll}: ${error}")
  endif()

  string(REGEX MATCH "\nImageBase[\t ]+([0-9a-fA-F]+)" _ "${headers}")
  math(EXPR image_base "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)

  # Sections: "  0 .text  size vma lma offset align" then a line of flags.
  set(section_starts "")
  set(section_ends "")
  set(section_code "")
  string(REGEX MATCHALL
         "\n +[0-9]+ [^ \n]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[^\n]+\n +[^\n]+"
         sections "${headers}")
  foreach(section IN LISTS sections)
    string(REGEX MATCH " +[0-9]+ [^ ]+ +([0-9a-f]+) +([0-9a-f]+) " _ "${section}")
    math(EXPR start "0x${CMAKE_MATCH_2}")
    math(EXPR end "0x${CMAKE_MATCH_2} + 0x${CMAKE_MATCH_1}")
    list(APPEND section_starts ${start})
    list(APPEND section_ends ${end})
    if(section MATCHES "CODE")
      list(APPEND section_code 1)
    else()
      list(APPEND section_code 0)
    endif()
  endforeach()

  string(REGEX MATCH "Ordinal Base ([0-9]+)" _ "${headers}")
  set(base "${CMAKE_MATCH_1}")
  if(base STREQUAL "")
    set(base 1) # no export table at all
  endif()

  # Export address table: "[   0] +base[   1] 15e0 Export RVA" or
  # "[   0] +base[   1] 707c Forwarder RVA -- module.name".
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] [0-9a-f]+ [^\n]+" slots
         "${headers}")
  set(named_slots "")
  foreach(slot IN LISTS slots)
    string(REGEX MATCH "\\[ *([0-9]+)\\] \\+base\\[ *[0-9]+\\] ([0-9a-f]+) ([^\n]+)" _ "${slot}")
    set(slot_${CMAKE_MATCH_1}_rva ${CMAKE_MATCH_2})
    set(slot_${CMAKE_MATCH_1}_what "${CMAKE_MATCH_3}")
    list(APPEND all_slots ${CMAKE_MATCH_1})
  endforeach()

  # Name table, after its heading: "[   0] name", the number an index into
  # the address table.
  string(FIND "${headers}" "[Ordinal/Name Pointer] Table" at)
  set(names "")
  set(ordinals "")
  set(kinds "")
  if(at GREATER -1)
    string(SUBSTRING "${headers}" ${at} -1 table)
    string(REGEX MATCH "^[^\n]*\n((\t\\[ *[0-9]+\\] [^\n]+\n)*)" _ "${table}")
    string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
    foreach(entry IN LISTS entries)
      string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${entry}")
      set(index ${CMAKE_MATCH_1})
      set(name "${CMAKE_MATCH_2}")
      math(EXPR ordinal "${index} + ${base}")
      list(APPEND names "${name}")
      list(APPEND ordinals ${ordinal})
      list(APPEND named_slots ${index})
      if(slot_${index}_what MATCHES "^Forwarder RVA -- (.+)$")
        list(APPEND kinds "FORWARD:${CMAKE_MATCH_1}")
      else()
        math(EXPR address "0x${slot_${index}_rva} + ${image_base}")
        set(kind DATA)
        list(LENGTH section_starts count)
        if(count GREATER 0)
          math(EXPR last "${count} - 1")
          foreach(i RANGE ${last})
            list(GET section_starts ${i} start)
            list(GET section_ends ${i} end)
            list(GET section_code ${i} code)
            if(address GREATER_EQUAL start AND address LESS end AND code)
              set(kind CODE)
            endif()
          endforeach()
        endif()
        list(APPEND kinds ${kind})
      endif()
    endforeach()
  endif()

  set(unnamed "")
  foreach(index IN LISTS all_slots)
    if(NOT index IN_LIST named_slots AND NOT slot_${index}_rva MATCHES "^0+$")
      math(EXPR ordinal "${index} + ${base}")
      list(APPEND unnamed ${ordinal})
    endif()
  endforeach()

  # "Number in:" gives the address table's length; objdump lists only the
  # slots that hold an address.
  set(empty "")
  string(REGEX MATCH "Number in:\n\tExport Address Table[\t ]+([0-9a-fA-F]+)" _ "${headers}")
  if(CMAKE_MATCH_1)
    math(EXPR last "0x${CMAKE_MATCH_1} - 1")
    foreach(index RANGE ${last})
      if(NOT index IN_LIST all_slots OR slot_${index}_rva MATCHES "^0+$")
        math(EXPR ordinal "${index} + ${base}")
        list(APPEND empty ${ordinal})
      endif()
    endforeach()
  endif()

  string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${headers}")
  set(imports "")
  foreach(line IN LISTS import_lines)
    string(REPLACE "DLL Name: " "" import "${line}")
    string(TOLOWER "${import}" import)
    list(APPEND imports ${import})
  endforeach()

  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_ORDINALS "${ordinals}" PARENT_SCOPE)
  set(${prefix}_KINDS "${kinds}" PARENT_SCOPE)
  set(${prefix}_UNNAMED "${unnamed}" PARENT_SCOPE)
  set(${prefix}_BASE "${base}" PARENT_SCOPE)
  set(${prefix}_EMPTY "${empty}" PARENT_SCOPE)
  set(${prefix}_IMPORTS "${imports}" PARENT_SCOPE)
endfunction()
cmake_policy(POP)
