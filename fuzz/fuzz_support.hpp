// SPDX-License-Identifier: MIT
// What both fuzz targets share: the conversions run in memory, on the core's
// contexts, as the programs run them; pbmtoyz also from a source of the
// caller's, which may hand the bytes out in pieces.
#ifndef PBMTOYZ_FUZZ_FUZZ_SUPPORT_HPP
#define PBMTOYZ_FUZZ_FUZZ_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_checks.hpp"

class byte_source;

// One run of a conversion: whether it succeeded, and what it wrote.
struct fuzz_run {
    bool succeeded = false;
    std::string output;
};

fuzz_run fuzz_pbm_to_yz(const std::uint8_t* data, std::size_t size);
fuzz_run fuzz_pbm_to_yz(byte_source& source);
fuzz_run fuzz_yz_to_pbm(const std::uint8_t* data, std::size_t size, bool plain);

inline const std::uint8_t* fuzz_bytes(const std::string& text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

#endif
