# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
# Debian's i686-linux-gnu cross compiler, run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(pbmtoyz_triple i686-linux-gnu)
set(pbmtoyz_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
