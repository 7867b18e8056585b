# SPDX-License-Identifier: MIT
# The packages: a Debian package and a binary tarball (cpack), and the
# source tarball (the target package_source). Included after the programs'
# install rules, since the doc files and the strip step are install rules too.
#
# As a subproject nothing here is set up unless asked, so that the parent
# keeps its own packaging.

option(PBMTOYZ_PACKAGE "Install the doc files and set up CPack for pbmtoyz's packages" ${PBMTOYZ_TOP_LEVEL})
if(NOT PBMTOYZ_PACKAGE)
  return()
endif()

set(pbmtoyz_doc_dir ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${pbmtoyz_doc_dir})
set(pbmtoyz_contact "pbmtoyz developers <dev@pbmtoyz.invalid>")

if(WIN32)
  # A Windows user opens LICENSE.txt with a double click; Debian's copyright
  # file and changelog mean nothing there.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME LICENSE.txt)
else()
  # /usr/share/doc/pbmtoyz/copyright in Debian's machine-readable form, its
  # licence text taken from LICENSE so that the two cannot drift apart.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE pbmtoyz_license_lines)
  set(pbmtoyz_license_text "")
  set(pbmtoyz_in_grant FALSE)
  foreach(line IN LISTS pbmtoyz_license_lines)
    if(line MATCHES "^Permission is hereby granted")
      set(pbmtoyz_in_grant TRUE)
    endif()
    if(NOT pbmtoyz_in_grant)
      continue()
    endif()
    # Continuation lines start with a space; an empty one is a lone dot.
    if(line STREQUAL "")
      string(APPEND pbmtoyz_license_text " .\n")
    else()
      string(APPEND pbmtoyz_license_text " ${line}\n")
    endif()
  endforeach()
  if(NOT pbmtoyz_in_grant)
    message(FATAL_ERROR "LICENSE holds no \"Permission is hereby granted\" paragraph")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${pbmtoyz_doc_dir}/copyright @ONLY)

  # The changelog is NEWS.md in the form Debian gives a native package's
  # changelog, compressed as its policy asks; -n keeps the name and the time
  # out of the archive.
  add_custom_command(OUTPUT ${pbmtoyz_doc_dir}/changelog.gz
                     COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md -DOUTPUT=changelog
                             -DPACKAGE=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION}
                             -DRELEASE_DATE=${PBMTOYZ_RELEASE_DATE} "-DMAINTAINER=${pbmtoyz_contact}"
                             -P ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
                     COMMAND gzip -9nf changelog
                     DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
                     WORKING_DIRECTORY ${pbmtoyz_doc_dir}
                     COMMENT "Writing the changelog from NEWS.md"
                     VERBATIM)
  add_custom_target(pbmtoyz_changelog ALL DEPENDS ${pbmtoyz_doc_dir}/changelog.gz)
  install(FILES ${pbmtoyz_doc_dir}/copyright ${pbmtoyz_doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# A stripped install (cpack, cmake --install --strip) also drops the
# compilers' version strings and the .note section, as Debian's dh_strip does.
if(CMAKE_STRIP AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  foreach(program pbmtoyz yztopbm)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
                        RESULT_VARIABLE pbmtoyz_strip_result)
        if(NOT pbmtoyz_strip_result EQUAL 0)
          message(FATAL_ERROR \"stripping ${program} failed: \${pbmtoyz_strip_result}\")
        endif()
      endif()")
  endforeach()
endif()

set(CPACK_PACKAGE_NAME pbmtoyz)
set(CPACK_PACKAGE_VENDOR "the pbmtoyz developers")
set(CPACK_PACKAGE_CONTACT ${pbmtoyz_contact})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert PBM images to YZ bitmaps and back")
# Debian shows the lines as they are: each is kept within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "pbmtoyz reads one bi-level image in the PBM format, plain (P1) or raw"
       "(P4), and writes it as a YZ bitmap: an 8-byte printable header followed"
       "by the pixels, eight to a byte, black as 1, each row padded to a whole"
       "byte. yztopbm converts a YZ bitmap back to a raw or plain PBM image."
       "Both are Unix filters: they read a file or standard input, write only"
       "the image to standard output, and report every problem with the file"
       "and the place in it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# For Windows, the archive its users download: the windows-release preset
# lays it out flat, the programs beside their manuals and the licence.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_STRIP_FILES ON)
# Directories get 0755 whatever the umask of the one who builds the package:
# the umask still narrows the mode CMake creates them with, so the script
# sets it again in the staging tree.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_directory_modes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# dpkg-shlibdeps computes Depends from what the programs import.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The packages and the source tarball go to one place; the package preset
# sets it to build/packages.
if(NOT CPACK_PACKAGE_DIRECTORY)
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
endif()

# The values reach CPack's configuration as written here, line breaks and all.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)

# The source tarball holds what git tracks (source_tarball.cmake), not the
# working tree that cpack's own source package would take, build folders
# and all. CPack's package_source target is made for its configuration
# file; without it the name is free for this one.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
find_package(Git QUIET)
add_custom_target(package_source
                  COMMAND ${CMAKE_COMMAND} -DGIT=${GIT_EXECUTABLE} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                          -DNAME=${CPACK_PACKAGE_NAME}-${PROJECT_VERSION} -DOUTPUT_DIR=${CPACK_PACKAGE_DIRECTORY}
                          -P ${CMAKE_CURRENT_LIST_DIR}/source_tarball.cmake
                  COMMENT "Making the source tarball from the files git tracks"
                  VERBATIM)
