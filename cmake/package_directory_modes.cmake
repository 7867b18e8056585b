# SPDX-License-Identifier: MIT
# Run by cpack on each package's staging tree (CPACK_PRE_BUILD_SCRIPTS),
# after the install into it and before the archive is made: every
# directory gets CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS (0755).
#
# That setting alone does not do it: CMake hands the mode to mkdir(2),
# which takes the umask off it, and does not set it again afterwards, so
# under umask 077 each directory came out 0700.

file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  endif()
endforeach()
