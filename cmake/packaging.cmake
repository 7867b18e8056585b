# SPDX-License-Identifier: MIT
# The packages: three Debian packages and a binary tarball (cpack), and the
# source tarball (the target package_source). Included after the install
# rules of the programs and the library, since the doc files and the strip
# step are install rules too.
#
# Each install component is a Debian package, as Debian splits a library:
#   programs     pbmtoyz          the two programs (linked with the static
#                                 library: they need no libpbmtoyz1), their pages
#   library      libpbmtoyz1      the shared library, named after its SONAME, so
#                                 that a later major version installs beside it
#   development  libpbmtoyz-dev   the header, libpbmtoyz.so, libpbmtoyz.a, the CMake
#                                 and pkg-config files, pbmtoyz(3)
# The binary tarball holds all three.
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
set(pbmtoyz_package_programs pbmtoyz)
set(pbmtoyz_package_library libpbmtoyz${PROJECT_VERSION_MAJOR})
set(pbmtoyz_package_development libpbmtoyz-dev)
set(pbmtoyz_components programs library development)

if(WIN32)
  # A Windows user opens LICENSE.txt with a double click; Debian's copyright
  # file and changelog mean nothing there.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME LICENSE.txt COMPONENT programs)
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

  # Debian wants the copyright and the changelog in each package's own folder.
  foreach(component IN LISTS pbmtoyz_components)
    if(component STREQUAL "programs")
      set(doc_dir ${CMAKE_INSTALL_DOCDIR})
    else()
      set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${pbmtoyz_package_${component}})
    endif()
    install(FILES ${pbmtoyz_doc_dir}/copyright ${pbmtoyz_doc_dir}/changelog.gz DESTINATION ${doc_dir}
            COMPONENT ${component})
  endforeach()
endif()

# A stripped install (cpack, cmake --install --strip) also drops the
# compilers' version strings and the .note section, as Debian's dh_strip
# does; from the static library only those and the debugging information,
# since a program links it by its symbols.
if(CMAKE_STRIP AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  foreach(target IN ITEMS pbmtoyz yztopbm pbmtoyz_shared pbmtoyz_static)
    set(dir ${CMAKE_INSTALL_BINDIR})
    set(component programs)
    set(options "")
    if(target STREQUAL "pbmtoyz_shared")
      set(dir ${CMAKE_INSTALL_LIBDIR})
      set(component library)
    elseif(target STREQUAL "pbmtoyz_static")
      set(dir ${CMAKE_INSTALL_LIBDIR})
      set(component development)
      set(options --strip-debug --enable-deterministic-archives)
    endif()
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" ${options} --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/$<TARGET_FILE_NAME:${target}>\"
                        RESULT_VARIABLE pbmtoyz_strip_result)
        if(NOT pbmtoyz_strip_result EQUAL 0)
          message(FATAL_ERROR \"stripping $<TARGET_FILE_NAME:${target}> failed: \${pbmtoyz_strip_result}\")
        endif()
      endif()" COMPONENT ${component})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME pbmtoyz)
set(CPACK_PACKAGE_VENDOR "the pbmtoyz developers")
set(CPACK_PACKAGE_CONTACT ${pbmtoyz_contact})
# Each Debian package has its own description, its first line the summary.
# CPack would put CPACK_PACKAGE_DESCRIPTION_SUMMARY (by default the project's
# description) before each of them, so it is empty. Debian shows the lines
# as they are: each is kept within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
string(JOIN "\n" CPACK_DEBIAN_PROGRAMS_DESCRIPTION
       "convert PBM images to YZ bitmaps and back"
       "pbmtoyz reads one bi-level image in the PBM format, plain (P1) or raw"
       "(P4), and writes it as a YZ bitmap: an 8-byte printable header followed"
       "by the pixels, eight to a byte, black as 1, each row padded to a whole"
       "byte. yztopbm converts a YZ bitmap back to a raw or plain PBM image."
       "Both are Unix filters: they read a file or standard input, write only"
       "the image to standard output, and report every problem with the file"
       "and the place in it.")
set(pbmtoyz_library_description
    "The library writes and reads YZ bitmaps, an 8-byte printable header"
    "followed by the pixels, eight to a byte, and reads PBM images, plain (P1)"
    "or raw (P4). Encoders, decoders and PBM readers are contexts that the"
    "caller makes, over memory, callbacks, a FILE or a file descriptor. Rows"
    "go one at a time, packed or one byte a pixel. Every failure is returned"
    "as a code with a message that says where.")
string(JOIN "\n" CPACK_DEBIAN_LIBRARY_DESCRIPTION "library to write and read YZ bitmaps and read PBM images"
       ${pbmtoyz_library_description})
string(JOIN "\n" CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
       "library to write and read YZ bitmaps and read PBM images (development)"
       ${pbmtoyz_library_description}
       "This package holds the C header, the static library, the CMake package"
       "(find_package(pbmtoyz)), the pkg-config file and the manual page pbmtoyz(3).")
set(CPACK_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PROGRAMS_DESCRIPTION}")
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
# sets it again in the staging tree. The second script gives a tarball's
# pkg-config file a prefix found from where it lies.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_directory_modes.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/package_relocatable_pc.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# The Windows ZIP is for those who run the programs: the library's files
# stay out of it.
if(WIN32)
  set(CPACK_COMPONENTS_ALL programs)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_COMPONENTS_ALL ${pbmtoyz_components})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The three come from one source, whose changelog each of them carries.
set(CPACK_DEBIAN_PACKAGE_SOURCE pbmtoyz)
foreach(component IN LISTS pbmtoyz_components)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${pbmtoyz_package_${component}})
endforeach()
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# dpkg-shlibdeps computes Depends from what the programs and the shared
# library import; the header and libpbmtoyz.so are for this very build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${pbmtoyz_package_library} (= ${PROJECT_VERSION})")

# The shared library's package tells dpkg-shlibdeps what a program that
# links it depends on: the shlibs file, any release of this major version
# from this one on; the symbols file (debian_symbols.cmake), for each symbol
# the release that brought it, so that a program that uses only older
# functions asks for no newer library. And a trigger has ldconfig run once
# for all the packages installed together.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(pbmtoyz_deb_control ${PROJECT_BINARY_DIR}/deb-control)
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  add_custom_command(OUTPUT ${pbmtoyz_deb_control}/symbols
                     COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:pbmtoyz_shared>
                             -DSONAME=$<TARGET_SONAME_FILE_NAME:pbmtoyz_shared> -DPACKAGE=${pbmtoyz_package_library}
                             -DDEV_PACKAGE=${pbmtoyz_package_development} -DOUTPUT=${pbmtoyz_deb_control}/symbols
                             -P ${CMAKE_CURRENT_LIST_DIR}/debian_symbols.cmake
                     DEPENDS pbmtoyz_shared ${CMAKE_CURRENT_LIST_DIR}/debian_symbols.cmake
                     COMMENT "Writing the Debian symbols file of the shared library"
                     VERBATIM)
  add_custom_target(pbmtoyz_debian_symbols ALL DEPENDS ${pbmtoyz_deb_control}/symbols)
endif()
file(WRITE ${pbmtoyz_deb_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${pbmtoyz_deb_control}/symbols ${pbmtoyz_deb_control}/triggers)
# CPack (3.25 at least) writes for a shared library a postinst and a postrm
# that run ldconfig, which Debian replaced with the trigger in 2015 (lintian:
# maintscript-calls-ldconfig); this script takes them out of the package.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_ldconfig_trigger.cmake)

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
