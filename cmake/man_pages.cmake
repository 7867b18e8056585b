# SPDX-License-Identifier: MIT
# The manual pages: filled in with the version and the date, gzipped as
# distributions install them, and linted as tests.
#
# Needs PBMTOYZ_RELEASE_DATE (YYYY-MM-DD), set beside project(VERSION).

# A reproducible build dates its pages from SOURCE_DATE_EPOCH, which
# string(TIMESTAMP) honours; any other build carries the release date.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP PBMTOYZ_MAN_DATE "%Y-%m-%d" UTC)
else()
  set(PBMTOYZ_MAN_DATE ${PBMTOYZ_RELEASE_DATE})
endif()

if(NOT PBMTOYZ_INSTALL AND NOT PBMTOYZ_BUILD_TESTS)
  return()
endif()

set(pbmtoyz_man_pages pbmtoyz.1 yztopbm.1 yz.5 pbmtoyz.3)
set(pbmtoyz_man_dir ${PROJECT_BINARY_DIR}/man)

find_program(PBMTOYZ_MANDOC mandoc)
# Windows has no man(1): there the pages are installed as HTML, which any
# browser shows.
if(WIN32 AND PBMTOYZ_INSTALL AND NOT PBMTOYZ_MANDOC)
  message(FATAL_ERROR "mandoc is needed to render the manual pages as HTML for Windows")
endif()

set(pbmtoyz_man_outputs "")
set(pbmtoyz_installed_manuals "")  # where they go, under the prefix (the install test looks there)
foreach(page IN LISTS pbmtoyz_man_pages)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${pbmtoyz_man_dir}/${page} @ONLY)
  if(WIN32)
    set(output ${page}.html)
    add_custom_command(OUTPUT ${pbmtoyz_man_dir}/${output}
                       COMMAND ${CMAKE_COMMAND} -DMANDOC=${PBMTOYZ_MANDOC} -DPAGE=${page} -DOUTPUT=${output}
                               -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
                       DEPENDS ${pbmtoyz_man_dir}/${page} ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
                       WORKING_DIRECTORY ${pbmtoyz_man_dir}
                       COMMENT "Rendering the manual page ${page} as HTML"
                       VERBATIM)
    set(destination ${CMAKE_INSTALL_DOCDIR})
  else()
    # -n leaves the name and the time out of the archive, so that it depends
    # on the page alone.
    set(output ${page}.gz)
    add_custom_command(OUTPUT ${pbmtoyz_man_dir}/${output}
                       COMMAND gzip -9nkf ${page}
                       DEPENDS ${pbmtoyz_man_dir}/${page}
                       WORKING_DIRECTORY ${pbmtoyz_man_dir}
                       COMMENT "Compressing the manual page ${page}"
                       VERBATIM)
    string(REGEX MATCH "[0-9]+$" man_section ${page})
    set(destination ${CMAKE_INSTALL_MANDIR}/man${man_section})
  endif()
  list(APPEND pbmtoyz_man_outputs ${pbmtoyz_man_dir}/${output})
  # The library's page goes with its header, the others with the programs.
  string(REGEX MATCH "[0-9]+$" section ${page})
  if(section EQUAL 3)
    set(component development)
  else()
    set(component programs)
  endif()
  if(PBMTOYZ_INSTALL)
    install(FILES ${pbmtoyz_man_dir}/${output} DESTINATION ${destination} COMPONENT ${component})
    list(APPEND pbmtoyz_installed_manuals ${destination}/${output})
  endif()
endforeach()
add_custom_target(pbmtoyz_man_pages ALL DEPENDS ${pbmtoyz_man_outputs})

if(PBMTOYZ_BUILD_TESTS)
  find_program(PBMTOYZ_GROFF groff)
  foreach(page IN LISTS pbmtoyz_man_pages)
    # -Tlint reports style suggestions as well as warnings; any of them fails.
    if(PBMTOYZ_MANDOC)
      add_test(NAME man_lint_${page} COMMAND ${PBMTOYZ_MANDOC} -Tlint ${pbmtoyz_man_dir}/${page})
      set_tests_properties(man_lint_${page} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
    endif()
    # groff is what man(1) renders with on most systems; -ww turns on all its warnings.
    if(PBMTOYZ_GROFF)
      add_test(NAME man_render_${page} COMMAND ${PBMTOYZ_GROFF} -ww -man -Tutf8 -z ${pbmtoyz_man_dir}/${page})
      set_tests_properties(man_render_${page} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
    endif()
  endforeach()
  if(NOT PBMTOYZ_MANDOC)
    message(STATUS "mandoc not found: the manual pages are not linted")
  endif()
endif()
