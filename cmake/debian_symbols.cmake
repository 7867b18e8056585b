# SPDX-License-Identifier: MIT
# Writes the shared library's Debian symbols file: each symbol it exports
# with the release that brought it, which dpkg-shlibdeps turns into the
# least version of the library that a program linking it depends on.
# library/pbmtoyz.map puts each minor version's functions in a version node
# of their own, named after it, so the node tells the release: PBMTOYZ_1 is
# 1.0.0, PBMTOYZ_1.1 is 1.1.0.
#
#   cmake -DNM=nm -DLIBRARY=libpbmtoyz.so.1.0.0 -DSONAME=libpbmtoyz.so.1 -DPACKAGE=libpbmtoyz1
#         -DDEV_PACKAGE=libpbmtoyz-dev -DOUTPUT=symbols -P debian_symbols.cmake

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(text "${SONAME} ${PACKAGE} #MINVER#\n* Build-Depends-Package: ${DEV_PACKAGE}\n")
foreach(line IN LISTS lines)
  # A function, "T pbmtoyz_encode@@PBMTOYZ_1", or the node itself, "A PBMTOYZ_1".
  if(line MATCHES " ([A-Za-z0-9_.]+)@@?(PBMTOYZ_[0-9.]+)$")
    set(name "${CMAKE_MATCH_1}")
    set(node "${CMAKE_MATCH_2}")
  elseif(line MATCHES " A (PBMTOYZ_[0-9.]+)$")
    set(name "${CMAKE_MATCH_1}")
    set(node "${CMAKE_MATCH_1}")
  else()
    message(FATAL_ERROR "${LIBRARY} exports a symbol outside the version nodes of its map: ${line}")
  endif()
  if(node MATCHES "^PBMTOYZ_([0-9]+)$")
    set(release "${CMAKE_MATCH_1}.0.0")
  elseif(node MATCHES "^PBMTOYZ_([0-9]+)\\.([0-9]+)$")
    set(release "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.0")
  else()
    message(FATAL_ERROR "${LIBRARY}: version node ${node} is named after no major.minor release")
  endif()
  string(APPEND text " ${name}@${node} ${release}\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
