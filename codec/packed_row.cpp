// SPDX-License-Identifier: MIT
#include "packed_row.hpp"

#include <array>
#include <cstring>

namespace {

// Each byte's eight pixels, one byte each: a copy of eight bytes unpacks a
// byte, where a shift and a mask a pixel cost four times as many
// instructions.
using unpacked_byte = std::array<unsigned char, 8>;

constexpr std::array<unpacked_byte, 256> make_unpacked_bytes() {
    std::array<unpacked_byte, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit) table[byte][bit] = static_cast<unsigned char>((byte >> (7 - bit)) & 1);
    return table;
}

constexpr std::array<unpacked_byte, 256> unpacked_bytes = make_unpacked_bytes();

}  // namespace

void pack_pixels(const unsigned char* pixels, int width, unsigned char* row) {
    for (int start = 0; start < width; start += 8) {
        const int count = width - start < 8 ? width - start : 8;
        unsigned byte = 0;
        for (int bit = 0; bit < count; ++bit) byte |= static_cast<unsigned>(pixels[start + bit] != 0) << (7 - bit);
        row[start / 8] = static_cast<unsigned char>(byte);
    }
}

void unpack_pixels(const unsigned char* row, int width, unsigned char* pixels) {
    const int whole_bytes = width / 8;
    for (int i = 0; i < whole_bytes; ++i) std::memcpy(pixels + 8 * i, unpacked_bytes[row[i]].data(), 8);
    if (width % 8 != 0)
        std::memcpy(pixels + 8 * whole_bytes, unpacked_bytes[row[whole_bytes]].data(),
                    static_cast<std::size_t>(width % 8));
}
