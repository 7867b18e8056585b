# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
# Debian's aarch64-linux-gnu cross compiler, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(pbmtoyz_triple aarch64-linux-gnu)
set(pbmtoyz_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
