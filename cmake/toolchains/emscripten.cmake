# SPDX-License-Identifier: MIT
# Emscripten's own CMake toolchain file, wherever the installed emscripten
# keeps it (Debian's package: /usr/share/emscripten; an emsdk: $EMSDK/upstream/emscripten).
# The wasm preset names this file, so that the preset names no one machine's path.
find_file(pbmtoyz_emscripten_toolchain cmake/Modules/Platform/Emscripten.cmake
          PATHS "$ENV{EMSCRIPTEN_ROOT}" "$ENV{EMSDK}/upstream/emscripten" /usr/share/emscripten /usr/lib/emscripten
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT pbmtoyz_emscripten_toolchain)
  message(FATAL_ERROR "emscripten's toolchain file was not found: install emscripten, or set EMSCRIPTEN_ROOT")
endif()
include(${pbmtoyz_emscripten_toolchain})
