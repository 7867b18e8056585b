// SPDX-License-Identifier: MIT
#include "convert.hpp"
#include "row_buffer.hpp"
#include "yz_format.hpp"

bool pbm_to_yz(pbm_decoder& decoder, yz_encoder& encoder, core_failure* failure) {
    pbm_header header;
    if (!decoder.read_header(&header)) {
        *failure = decoder.failure();
        return false;
    }
    if (!yz_dimensions_fit(header.width, header.height, failure)) return false;

    // A YZ row is a raw PBM row with its pad bits cleared, which is what the
    // decoder hands over, for plain input too; so every row goes from the
    // decoder to the output whole, with no pixel on its own. Raw rows need
    // no row buffer: the decoder clears their pad bits where they lie in its
    // read buffer, and they are written from there, as many as it holds.
    const int row_bytes = packed_row_bytes(header.width);
    static_assert(packed_row_bytes(yz_max_dimension) <= read_buffer::whole_capacity,
                  "a raw row of any YZ width fits the decoder's buffer");
    // A plain image's row buffer, taken before anything is written, so that
    // a failure to get one leaves the output empty.
    row_buffer row;
    if (!header.raw) {
        row = allocate_row(row_bytes, header.width, failure);
        if (row == nullptr) return false;
    }
    bool written = encoder.write_header(header.height, header.width);
    if (header.raw) {
        for (int y = 0; written && y < header.height;) {
            const unsigned char* rows = nullptr;
            int count = 0;
            if (!decoder.read_raw_rows(&rows, &count)) {
                *failure = decoder.failure();
                return false;
            }
            written = encoder.write_rows(rows, count * row_bytes);
            y += count;
        }
    } else {
        for (int y = 0; written && y < header.height; ++y) {
            if (!decoder.read_row(row.get())) {
                *failure = decoder.failure();
                return false;
            }
            written = encoder.write_rows(row.get(), row_bytes);
        }
    }
    if (!written) {
        *failure = encoder.failure();
        return false;
    }
    return true;
}
