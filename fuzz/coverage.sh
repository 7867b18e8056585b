#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Line coverage of the core (the decoders, the plain-row variants, the
# encoder, the byte sources and sinks, and both conversions) by the fuzz
# corpora and regression fixtures, replayed through the targets of the two
# conversions and of large PBM images.
# Needs clang and llvm-profdata-14 / llvm-cov-14 (Debian: clang, llvm-14).
#
# The PBM target runs every SIMD variant that the processor runs, so one
# build covers them all; the AVX2 variant shows as not covered on a
# processor without AVX2 and BMI2.
#
#   fuzz/coverage.sh            summary per file
#   fuzz/coverage.sh --lines    and every line not covered
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DPBMTOYZ_BUILD_TESTS=ON -DPBMTOYZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target pbm_to_yz_fuzzer_replay pbm_to_yz_large_fuzzer_replay yz_to_pbm_fuzzer_replay \
  >/dev/null

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
LLVM_PROFILE_FILE="$profiles/pbm.profraw" "$build/fuzz/pbm_to_yz_fuzzer_replay" fuzz/pbm_to_yz/corpus fuzz/pbm_to_yz/regressions
LLVM_PROFILE_FILE="$profiles/large.profraw" "$build/fuzz/pbm_to_yz_large_fuzzer_replay" fuzz/pbm_to_yz_large/corpus \
  fuzz/pbm_to_yz_large/regressions
LLVM_PROFILE_FILE="$profiles/yz.profraw" "$build/fuzz/yz_to_pbm_fuzzer_replay" fuzz/yz_to_pbm/corpus fuzz/yz_to_pbm/regressions
llvm-profdata-14 merge -o "$profiles/merged.profdata" "$profiles"/*.profraw

sources=(pbm/*.cpp yz/*.cpp convert/*.cpp platform/byte_io.cpp codec/*.cpp)
# The programs all hold the core; each defines its own LLVMFuzzerTestOneInput,
# which llvm-cov warns of as a function with mismatched data.
report=(-instr-profile="$profiles/merged.profdata" "$build/fuzz/pbm_to_yz_fuzzer_replay"
        -object "$build/fuzz/pbm_to_yz_large_fuzzer_replay" -object "$build/fuzz/yz_to_pbm_fuzzer_replay")
llvm-cov-14 report "${report[@]}" -show-region-summary=false -show-branch-summary=false "${sources[@]}"
if [ "${1:-}" = --lines ]; then
  # Every line with a count of 0, as file:line: source.
  llvm-cov-14 show "${report[@]}" -show-line-counts "${sources[@]}" |
    awk -F'|' '/^\/.*:$/ { file = substr($0, 1, length($0) - 1); next }
               $2 ~ /^ *0$/ { line = $1; gsub(/ /, "", line); text = $0; sub(/^[^|]*\|[^|]*\|/, "", text)
                              print file ":" line ":" text }' |
    sed "s|^$PWD/||"
fi
