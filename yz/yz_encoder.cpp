// SPDX-License-Identifier: MIT
#include "yz_encoder.hpp"

#include <cstring>

#include "platform.hpp"
#include "yz_format.hpp"

bool yz_dimensions_fit(int width, int height, core_failure* failure) {
    if (width < 0 || height < 0) {
        *failure = core_fail(core_error::misuse, 0, "a negative dimension: %d x %d", width, height);
        return false;
    }
    const char* name = width > yz_max_dimension ? "width" : height > yz_max_dimension ? "height" : nullptr;
    if (name == nullptr) return true;
    *failure = core_fail(core_error::too_large, 0, "%s %d exceeds %d, the largest a YZ bitmap can hold", name,
                         width > yz_max_dimension ? width : height, yz_max_dimension);
    return false;
}

void yz_encoder::reset() {
    pending_byte_ = 0;
    pending_bits_ = 0;
    bit_position_ = 7;
}

bool yz_encoder::write(const unsigned char* bytes, int count) {
    if (failure_.error != core_error::none) return false;
    int error = 0;
    if (sink_.write(bytes, static_cast<std::size_t>(count), &error)) return true;
    failure_ = core_fail(core_error::write_failed, error, "write error: %s", platform_error_text(error).c_str());
    return false;
}

bool yz_encoder::write_header(int height, int width) {
    if (failure_.error != core_error::none) return false;
    if (!yz_dimensions_fit(width, height, &failure_)) return false;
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
    reset();
    return write(header, yz_header_size);
}

bool yz_encoder::put_bit(unsigned char pixel) {
    if (pending_bits_ == 8 && !emit_byte()) return false;
    ++pending_bits_;
    if (pixel == 1) pending_byte_ = static_cast<unsigned char>(pending_byte_ | (1U << bit_position_));
    --bit_position_;
    return failure_.error == core_error::none;
}

bool yz_encoder::put_row_packed(const unsigned char* packed, int bytes) {
    if (pending_bits_ % 8 != 0 && failure_.error == core_error::none)
        failure_ = core_fail(core_error::misuse, 0, "packed bytes off a byte boundary");
    // A full pending byte comes before them.
    if (pending_bits_ == 8 && !emit_byte()) return false;
    return write(packed, bytes);
}

bool yz_encoder::emit_byte() {
    const unsigned char byte = pending_byte_;
    reset();
    return write(&byte, 1);
}

bool yz_encoder::finish() {
    if (pending_bits_ > 0) return emit_byte();
    return failure_.error == core_error::none;
}
