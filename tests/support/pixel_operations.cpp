// SPDX-License-Identifier: MIT
#include "pixel_operations.hpp"

#include <cstdlib>
#include <vector>

#include "packed_row.hpp"
#include "pbm_decoder.hpp"
#include "pm.hpp"
#include "pm_testing.hpp"
#include "yz_encoder.hpp"

namespace {

// The image being read: pbm_readpbminit starts over with a new stream.
FILE* input = nullptr;
pbm_decoder* decoder = nullptr;
pbm_header header;
std::vector<unsigned char> packed_row;

// The bitmap being written, and the byte being filled: pending_bits bits of
// it so far, from the most significant down.
yz_encoder* encoder = nullptr;
unsigned char pending_byte = 0;
int pending_bits = 0;

void check(bool written) {
    if (!written) pm_report(encoder->failure());
}

}  // namespace

void pbm_readpbminit(FILE* file, int* width, int* height, int* format) {
    input = file;
    decoder = &pm_start_pbm_input(file);
    if (!decoder->read_header(&header)) pm_report_pbm_failure(decoder->failure());
    *width = header.width;
    *height = header.height;
    *format = header.raw ? pbm_format_raw : pbm_format_plain;
}

void pbm_readpbmrow(FILE* file, unsigned char* row, int width, int format) {
    if (file != input || width != header.width || format != (header.raw ? pbm_format_raw : pbm_format_plain))
        pm_fail(pm_exit_failure, "internal error: row read outside the image");
    packed_row.resize(static_cast<std::size_t>(packed_row_bytes(width)));
    if (!decoder->read_row(packed_row.data())) pm_report_pbm_failure(decoder->failure());
    unpack_pixels(packed_row.data(), width, row);
}

void* pm_allocrow(int count, int size) {
    if (count < 0 || size <= 0) pm_fail(pm_exit_failure, "internal error: row of %d x %d bytes", count, size);
    const auto bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
    // malloc(0) may give null; one byte keeps a zero-width row valid.
    void* row = std::malloc(bytes > 0 ? bytes : 1);
    if (row == nullptr) pm_error("out of memory for a row of %d pixels", count);
    return row;
}

void pm_freerow(void* row) { std::free(row); }

void yz_write_header(int height, int width) {
    // A new header starts a new bitmap: the packer, and any failure, start over.
    encoder = &pm_start_yz_output();
    pending_byte = 0;
    pending_bits = 0;
    check(encoder->write_header(height, width));
}

void yz_put_bit(unsigned char pixel) {
    if (pending_bits == 8) yz_emit_byte();
    if (pixel == 1) pending_byte = static_cast<unsigned char>(pending_byte | (0x80U >> pending_bits));
    ++pending_bits;
}

void yz_put_row_packed(const unsigned char* packed, int bytes) {
    if (pending_bits % 8 != 0) pm_fail(pm_exit_failure, "internal error: packed bytes off a byte boundary");
    if (pending_bits == 8) yz_emit_byte();
    check(encoder->write_rows(packed, bytes));
}

void yz_emit_byte() {
    const unsigned char byte = pending_byte;
    pending_byte = 0;
    pending_bits = 0;
    check(encoder->write_rows(&byte, 1));
}

void yz_finish() {
    if (pending_bits > 0) yz_emit_byte();
}
