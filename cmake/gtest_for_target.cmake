# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
#
# GoogleTest for the platform the tests are built for: GTest::gtest and
# GTest::gtest_main. The installed package is built for the host, so a cross
# build (or a host without the package) compiles GoogleTest's source with the
# project's own compiler instead, as Debian's googletest package ships it.

set(PBMTOYZ_GOOGLETEST_SOURCE /usr/src/googletest
    CACHE PATH "GoogleTest's source, built with the project when the installed GoogleTest cannot serve")

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
endif()

if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gtest_main)
  if(NOT EXISTS ${PBMTOYZ_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}: no installed package fits, and "
                        "there is no source in ${PBMTOYZ_GOOGLETEST_SOURCE} (Debian: apt-get install googletest)")
  endif()
  message(STATUS "GoogleTest: building ${PBMTOYZ_GOOGLETEST_SOURCE} for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # EXCLUDE_FROM_ALL: only what the tests link is built.
  add_subdirectory(${PBMTOYZ_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's headers must not trip the project's warnings, which are
  # errors in the test builds: they are system headers to the tests.
  foreach(library gtest gtest_main)
    get_target_property(headers ${library} INTERFACE_INCLUDE_DIRECTORIES)
    set_target_properties(${library} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${headers}")
  endforeach()
endif()
