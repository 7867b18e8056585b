// SPDX-License-Identifier: MIT
#include "pbm_to_yz.hpp"

#include "pbm.hpp"
#include "yz_format.hpp"
#include "yz_writer.hpp"

namespace {

// The header can hold no more; a larger image would get a header that
// contradicts its body, so it is refused before anything is written.
void check_dimension(const char* name, int value) {
    if (value > yz_max_dimension)
        pm_error("%s %d exceeds %d, the largest a YZ bitmap can hold", name, value, yz_max_dimension);
}

}  // namespace

void pbm_to_yz(FILE* input) {
    int width = 0;
    int height = 0;
    int format = 0;
    pbm_readpbminit(input, &width, &height, &format);
    check_dimension("width", width);
    check_dimension("height", height);

    const pm_row row_buffer = pm_allocrow_bytes(width);
    const int pad_bits = yz_row_bytes(width) * 8 - width;

    yz_write_header(height, width);
    for (int row = 0; row < height; ++row) {
        pbm_readpbmrow(input, row_buffer.get(), width, format);
        yz_put_pixels(row_buffer.get(), width);
        for (int bit = 0; bit < pad_bits; ++bit) yz_put_bit(0);
        yz_emit_full_byte();
        pm_check_output();
    }
}
