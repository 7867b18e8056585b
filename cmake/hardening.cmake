# SPDX-License-Identifier: MIT
# pbmtoyz_hardening: the flags distributions build their programs with,
# for every target that links it (through pbmtoyz_options, so that the
# libraries the programs are made of get them as well).
#
#   PIE                       the programs load at a random address
#   -fstack-protector-strong  a canary in each function with a local array
#   -D_FORTIFY_SOURCE=2       glibc checks buffer sizes it can see
#   -z relro -z now           all symbols resolved at start, the GOT then read-only

option(PBMTOYZ_HARDENING "Build with PIE, stack protector, FORTIFY_SOURCE and full RELRO" ON)

add_library(pbmtoyz_hardening INTERFACE)

if(PBMTOYZ_HARDENING)
  # Every object of a PIE must be position-independent, the static
  # libraries' ones included. -fPIE rather than CMake's
  # POSITION_INDEPENDENT_CODE, which compiles static libraries with -fPIC:
  # code that allows for symbols replaced at run time, measured at 3 % more
  # instructions for a large raw image.
  target_compile_options(pbmtoyz_hardening INTERFACE -fPIE -fstack-protector-strong)
  # Given to the link as well, the compiler adds the protector's run-time
  # library where it is one of its own (libssp on Windows).
  target_link_options(pbmtoyz_hardening INTERFACE -fstack-protector-strong)

  # FORTIFY needs the optimiser (glibc warns without it) and only gets in the
  # sanitizers' way. A packager's own setting in CMAKE_CXX_FLAGS is kept.
  if(NOT PBMTOYZ_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    set(pbmtoyz_optimised "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")
    target_compile_definitions(pbmtoyz_hardening INTERFACE $<${pbmtoyz_optimised}:_FORTIFY_SOURCE=2>)
  endif()

  if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    # A static PIE (PBMTOYZ_STATIC_PROGRAMS) is a PIE already; -pie after
    # -static-pie would make it a dynamic one again.
    if(PBMTOYZ_LINKS_STATIC_PIE)
      set(pbmtoyz_pie_link -static-pie)
    else()
      set(pbmtoyz_pie_link -pie)
    endif()
    target_link_options(pbmtoyz_hardening INTERFACE
                        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${pbmtoyz_pie_link}>
                        LINKER:-z,relro LINKER:-z,now)
  endif()
endif()

# Not hardening but the same audience: no build directory in the objects
# of a release build, so that builds in two directories give the same
# programs. Builds with debug information keep their paths for the debugger.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-ffile-prefix-map=a=b PBMTOYZ_HAVE_FILE_PREFIX_MAP)
if(PBMTOYZ_HAVE_FILE_PREFIX_MAP)
  # The build directory may lie inside the source directory: its map comes last and wins.
  set(pbmtoyz_release "$<OR:$<CONFIG:Release>,$<CONFIG:MinSizeRel>>")
  target_compile_options(pbmtoyz_hardening INTERFACE $<${pbmtoyz_release}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
                         $<${pbmtoyz_release}:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
endif()
