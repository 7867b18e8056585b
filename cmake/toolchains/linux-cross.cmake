# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
# What Debian's Linux cross compilers share; each toolchain file names its
# triple (pbmtoyz_triple), its processor and its qemu-user, then includes
# this. The programs and tests run under qemu-user, which finds the
# target's C and C++ runtime through -L.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${pbmtoyz_triple}-gcc)
set(CMAKE_CXX_COMPILER ${pbmtoyz_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${pbmtoyz_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${pbmtoyz_qemu};-L;/usr/${pbmtoyz_triple})
