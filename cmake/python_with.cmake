# SPDX-License-Identifier: MIT
# python_with(VARIABLE MODULES CANDIDATES...): the first of CANDIDATES, Python
# interpreters, that imports MODULES ("PIL, pytest"), or "" when none does.
# Debian's python3-pil and python3-pytest are installed for the system's
# python3, which need not be the first one on PATH (a pyenv or a virtual
# environment may stand before it).
function(python_with variable modules)
  set(${variable} "" PARENT_SCOPE)
  foreach(candidate IN LISTS ARGN)
    if(candidate)
      execute_process(COMMAND "${candidate}" -c "import ${modules}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(${variable} "${candidate}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()
