# The kit's reference pages as man pages, made from docs/ by pandoc at build
# time and installed under share/man: `man -M <prefix>/share/man qelhost`.
# Each page's first line names it as man does, "# qelhost(1)...".
find_program(QEL_PANDOC pandoc)
if(NOT QEL_PANDOC)
  message(FATAL_ERROR "pandoc, which makes the kit's man pages, is not installed: apt-get install pandoc (tools/install-deps installs it)")
endif()

set(man_pages "")
foreach(doc qelhost kit binding recorder kerneltrace)
  set(source ${PROJECT_SOURCE_DIR}/docs/${doc}.md)
  file(STRINGS ${source} title LIMIT_COUNT 1)
  if(NOT title MATCHES "^# ([^ (]+)\\(([1-8])\\)")
    message(FATAL_ERROR "${source}:1: error: a reference page starts with # NAME(SECTION)")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(section ${CMAKE_MATCH_2})
  set(page ${PROJECT_BINARY_DIR}/kit/man/man${section}/${name}.${section})
  # The page's own first heading is its title line; its ## headings are
  # man's sections.
  add_custom_command(OUTPUT ${page}
    COMMAND ${QEL_PANDOC} --standalone --from markdown --to man --shift-heading-level-by=-1
            -M title=${name} -M section=${section} -M header=qelbind
            -M footer=qelbind\ ${PROJECT_VERSION} -o ${page} ${source}
    DEPENDS ${source}
    COMMENT "Making the man page ${name}(${section})")
  list(APPEND man_pages ${page})
  install(FILES ${page} DESTINATION share/man/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
