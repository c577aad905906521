# bash completion for qelhost, made from the host's option table
# (standin/host/option_table.inc) and the trace's table of formats
# (QelTraceFormats.cmake): cmake -DTABLE=... -DOUT=... -P this file. A valued option whose value name lists choices (report|fail), or is
# FORMAT, the formats' names, completes them; one whose value is a file
# (FILE, TRACE, PATH, RECORDS), file names; any other value, nothing.
file(STRINGS ${TABLE} rows REGEX "^QELHOST_(FLAG|VALUED)\\(")
include(${CMAKE_CURRENT_LIST_DIR}/QelTraceFormats.cmake)
list(JOIN QEL_TRACE_FORMATS "|" format_names)
set(options "")
set(file_options "")
set(word_options "")
set(choices "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^QELHOST_(FLAG|VALUED)\\(\"([^\"]+)\", ('(.)'|0)" match "${row}")
  set(kind ${CMAKE_MATCH_1})
  set(forms --${CMAKE_MATCH_2})
  if(CMAKE_MATCH_4)
    list(APPEND forms -${CMAKE_MATCH_4})
  endif()
  list(APPEND options ${forms})
  if(kind STREQUAL "VALUED")
    string(REGEX MATCH "^QELHOST_VALUED\\(\"[^\"]+\", [^,]+, \"([^\"]+)\"" match "${row}")
    set(value ${CMAKE_MATCH_1})
    if(value STREQUAL "FORMAT")
      set(value ${format_names})
    endif()
    list(JOIN forms "|" pattern)
    if(value MATCHES "\\|")
      string(REPLACE "|" ";" words "${value}")
      list(FILTER words EXCLUDE REGEX "^[A-Z]+$")
      list(JOIN words " " words)
      string(APPEND choices "    ${pattern}) COMPREPLY=($(compgen -W \"${words}\" -- \"$cur\")); return ;;\n")
    elseif(value MATCHES "^(FILE|TRACE|PATH|RECORDS)$")
      list(APPEND file_options ${forms})
    else()
      list(APPEND word_options ${forms})
    endif()
  endif()
endforeach()
list(JOIN options " " options)
list(JOIN file_options "|" file_options)
list(JOIN word_options "|" word_options)
file(WRITE ${OUT} "# bash completion for qelhost.exe, alone or after the kit's wine-run.
# Made from the host's option table.
_qelhost() {
  local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD-1]}
  if [[ \${COMP_WORDS[0]##*/} == wine-run ]] &&
     { (( COMP_CWORD == 1 )) || [[ \${COMP_WORDS[1]} != *qelhost.exe ]]; }; then
    COMPREPLY=($(compgen -f -- \"$cur\"))
    return
  fi
  case $prev in
${choices}    ${file_options}) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;
    ${word_options}) COMPREPLY=(); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W \"${options}\" -- \"$cur\"))
  else
    COMPREPLY=($(compgen -f -- \"$cur\"))
  fi
}
complete -o filenames -F _qelhost qelhost qelhost.exe wine-run
")
