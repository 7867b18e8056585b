# SPDX-License-Identifier: MIT
# pbmtoyz_hardening: the flags distributions build their programs with,
# for every target that links it (through pbmtoyz_options, so that the
# libraries the programs are made of get them as well).
#
#   PIE                       the programs load at a random address
#   -fstack-protector-strong  a canary in each function with a local array
#   -D_FORTIFY_SOURCE=2       glibc checks buffer sizes it can see
#   -z relro -z now           all symbols resolved at start, the GOT then read-only
#   -fstack-clash-protection  a large or variable stack frame is touched a page at a
#                             time, so it cannot step over the guard page
#   -fcf-protection           indirect branches land only on marked instructions and
#                             returns are checked against a shadow stack (x86 only)

option(PBMTOYZ_HARDENING
       "Build with PIE, stack protector, FORTIFY_SOURCE, full RELRO, stack clash and control-flow protection" ON)

add_library(pbmtoyz_hardening INTERFACE)
include(CheckCXXCompilerFlag)

if(PBMTOYZ_HARDENING)
  # Every object is position-independent (CMAKE_POSITION_INDEPENDENT_CODE
  # in the top CMakeLists.txt): -fPIE for the programs, -fPIC for the
  # libraries, whose hidden symbols are called directly as in a PIE.
  target_compile_options(pbmtoyz_hardening INTERFACE -fstack-protector-strong)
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

    # Each only where the compiler has it for this target: -fcf-protection
    # is x86's alone, and GCC refuses it elsewhere. ELF only: Windows probes
    # each page of a large frame anyway (__chkstk), and its shadow stack is
    # the linker's business.
    check_cxx_compiler_flag(-fstack-clash-protection PBMTOYZ_HAVE_STACK_CLASH_PROTECTION)
    check_cxx_compiler_flag(-fcf-protection PBMTOYZ_HAVE_CF_PROTECTION)
    target_compile_options(pbmtoyz_hardening INTERFACE
                           $<$<BOOL:${PBMTOYZ_HAVE_STACK_CLASH_PROTECTION}>:-fstack-clash-protection>
                           $<$<BOOL:${PBMTOYZ_HAVE_CF_PROTECTION}>:-fcf-protection>)
    # The linker marks a program as protected (IBT, SHSTK) only when every
    # object in it is marked. Debian 12's glibc start files (Scrt1.o, crti.o,
    # crtn.o) are not, so no program built here carries the mark (ls and bash
    # neither); our own objects have it. Forcing the mark (-z ibt) would claim
    # what is not true: _init and _fini in crti.o have no ENDBR64, and would
    # fault wherever user-space IBT is enforced.
  endif()
endif()

# Not hardening but the same audience: no build directory in the objects
# of a release build, so that builds in two directories give the same
# programs. Builds with debug information keep their paths for the debugger.
check_cxx_compiler_flag(-ffile-prefix-map=a=b PBMTOYZ_HAVE_FILE_PREFIX_MAP)
if(PBMTOYZ_HAVE_FILE_PREFIX_MAP)
  # The build directory may lie inside the source directory: its map comes last and wins.
  set(pbmtoyz_release "$<OR:$<CONFIG:Release>,$<CONFIG:MinSizeRel>>")
  target_compile_options(pbmtoyz_hardening INTERFACE $<${pbmtoyz_release}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
                         $<${pbmtoyz_release}:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
endif()
