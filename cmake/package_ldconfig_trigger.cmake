# SPDX-License-Identifier: MIT
# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# takes out of the shared library's Debian package the postinst and the
# postrm that CPack writes for it, which only run ldconfig. The package
# activates dpkg's ldconfig trigger instead (its control file "triggers"),
# as Debian has done since 2015, and lintian warns of the scripts.
#
# dpkg-deb unpacks the package, its files and its control files, and packs
# it again with the owners root, as cpack made it.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  if(NOT name MATCHES "^${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME}_.*\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/ldconfig-trigger")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  if(NOT EXISTS "${tree}/DEBIAN/triggers")
    message(FATAL_ERROR "${name} has no ldconfig trigger")
  endif()
  foreach(script IN ITEMS postinst postrm)
    if(NOT EXISTS "${tree}/DEBIAN/${script}")
      continue()
    endif()
    # A script that does more than CPack's "set -e", "if configure",
    # "ldconfig" and "fi" is not this one's to drop.
    file(STRINGS "${tree}/DEBIAN/${script}" commands REGEX "^[^#]")
    list(FILTER commands EXCLUDE REGEX "^(set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|\tldconfig|fi)$")
    if(commands)
      message(FATAL_ERROR "${name}: the ${script} does more than run ldconfig: ${commands}")
    endif()
    file(REMOVE "${tree}/DEBIAN/${script}")
  endforeach()
  # dpkg-deb keeps the modes of what it unpacks; the two folders it makes
  # itself, the top one and DEBIAN, have those the umask leaves.
  file(CHMOD "${tree}" "${tree}/DEBIAN" PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
