# SPDX-License-Identifier: MIT
# The source tarball: the files git tracks, as the commit checked out
# (HEAD) holds them, under NAME/ in OUTPUT_DIR/NAME.tar.gz. Build folders
# and anything else untracked stay out, whatever their names.
#
#   cmake -DGIT=/usr/bin/git -DSOURCE_DIR=. -DNAME=pbmtoyz-1.0.0 -DOUTPUT_DIR=build/packages
#         -P source_tarball.cmake
#
# git archive gives every file the commit's time, so the same commit gives
# the same tarball; tar.umask 022 makes the modes 0644, 0755 for programs
# and directories.

foreach(variable GIT SOURCE_DIR NAME OUTPUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "source_tarball.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT GIT)
  message(FATAL_ERROR "the source tarball is made with git archive, and git was not found")
endif()

# Run from SOURCE_DIR, git archive takes that directory's part of HEAD: the
# project may lie inside a larger repository.
execute_process(COMMAND ${GIT} cat-file -e HEAD:./CMakeLists.txt
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE in_git OUTPUT_QUIET ERROR_QUIET)
if(NOT in_git EQUAL 0)
  message(FATAL_ERROR "${SOURCE_DIR} is not a git checkout whose HEAD holds this project: "
                      "the source tarball holds the files git tracks, so make it from a clone of the repository")
endif()

execute_process(COMMAND ${GIT} status --porcelain --untracked-files=no .
                WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE)
if(changes)
  message(WARNING "the source tarball holds the files as HEAD has them, without these changes:\n${changes}")
endif()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
execute_process(COMMAND ${GIT} -c tar.umask=022 archive --format=tar.gz --prefix=${NAME}/
                        --output=${OUTPUT_DIR}/${NAME}.tar.gz HEAD
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE archived)
if(NOT archived EQUAL 0)
  message(FATAL_ERROR "git archive failed: ${archived}")
endif()
message(STATUS "Source tarball: ${OUTPUT_DIR}/${NAME}.tar.gz")
