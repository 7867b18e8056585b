# SPDX-License-Identifier: MIT
# Run by cpack on each package's staging tree (CPACK_PRE_BUILD_SCRIPTS).
# The install writes into pbmtoyz.pc the prefix it was given. A Debian
# package installs with its own prefix, /usr, and keeps it; a tarball is
# installed into the staging tree itself and may be unpacked anywhere, so
# its pkg-config file finds the prefix from the folder it lies in.

file(GLOB_RECURSE pc_files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/pbmtoyz.pc")
foreach(pc IN LISTS pc_files)
  file(READ "${pc}" text)
  set(staged "\nprefix=${CPACK_TEMPORARY_INSTALL_DIRECTORY}\n")
  string(FIND "${text}" "${staged}" at)
  if(at EQUAL -1)
    continue()
  endif()
  get_filename_component(pc_dir "${pc}" DIRECTORY)
  file(RELATIVE_PATH up "${pc_dir}" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  string(REGEX REPLACE "/$" "" up "${up}")
  string(REPLACE "${staged}" "\nprefix=\${pcfiledir}/${up}\n" text "${text}")
  file(WRITE "${pc}" "${text}")
endforeach()
