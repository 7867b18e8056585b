# SPDX-License-Identifier: MIT
# Renders one manual page as a standalone HTML page (its style inside):
#
#     cmake -DMANDOC=mandoc -DPAGE=pbmtoyz.1 -DOUTPUT=pbmtoyz.1.html -P render_manual.cmake
#
# A script, since mandoc writes only to standard output, and a failed
# rendering must leave no page behind for the build to take as done.
execute_process(COMMAND ${MANDOC} -T html ${PAGE} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "mandoc could not render ${PAGE}: ${status}")
endif()
