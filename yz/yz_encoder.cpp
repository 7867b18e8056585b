// SPDX-License-Identifier: MIT
#include "yz_encoder.hpp"

#include "yz_format.hpp"

// Writes a YZ bitmap to a sink: the header first, then the packed rows, both through write(). The
// first failure stays in failure_ and stops later writes.
bool yz_dimensions_fit(int width, int height, core_failure* failure) {
    if (width < 0 || height < 0) {
        *failure = core_fail(core_error::misuse, 0, "a negative dimension: %d x %d", width, height);
        return false;
    }
    // Width is looked at first, so it is the one named when both are too large; 4095 still fits.
    const char* name = width > yz_max_dimension ? "width" : height > yz_max_dimension ? "height" : nullptr;
    if (name == nullptr) return true;
    *failure = core_fail(core_error::too_large, 0, "%s %d exceeds %d, the largest a YZ bitmap can hold", name,
                         width > yz_max_dimension ? width : height, yz_max_dimension);
    return false;
}

bool yz_encoder::write(const unsigned char* bytes, int count) {
    if (failure_.error != core_error::none) return false;
    int error = 0;
    if (sink_.write(bytes, static_cast<std::size_t>(count), &error)) return true;
    failure_ = core_write_failure(error);
    return false;
}

bool yz_encoder::write_header(int height, int width) {
    // Without this, the dimension check could overwrite an earlier failure.
    if (failure_.error != core_error::none) return false;
    if (!yz_dimensions_fit(width, height, &failure_)) return false;
    // High digit first: width 100 gives 100 >> 6 = 1, byte 0x21, then 100 & 63 = 36, byte 0x44.
    const unsigned char header[yz_header_size] = {
        yz_magic[0],
        yz_magic[1],
        yz_digit(width >> yz_digit_bits),
        yz_digit(width),
        yz_digit(height >> yz_digit_bits),
        yz_digit(height),
        yz_digit(yz_depth_one_bit),
        yz_digit(0),
    };
    return write(header, yz_header_size);
}

bool yz_encoder::write_rows(const unsigned char* rows, int bytes) { return write(rows, bytes); }
