# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
# Debian's s390x-linux-gnu cross compiler, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(pbmtoyz_triple s390x-linux-gnu)
set(pbmtoyz_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
