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

    // A YZ row is a raw PBM row with its pad bits cleared, which is what the
    // packed read hands over, for plain input too; so every row goes from
    // the reader to the output whole, with no pixel on its own.
    const int row_bytes = yz_row_bytes(width);
    const pm_row packed_row = pm_allocrow_bytes(row_bytes);

    yz_write_header(height, width);
    for (int row = 0; row < height; ++row) {
        pbm_readpbmrow_packed(input, packed_row.get(), width, format);
        yz_put_row_packed(packed_row.get(), row_bytes);
        pm_check_output();
    }
}
