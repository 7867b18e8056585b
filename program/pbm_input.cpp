// SPDX-License-Identifier: MIT
// The PBM reading operations over the one default decoder, and the
// conversion of pbmtoyz.
#include <memory>
#include <vector>

#include "convert.hpp"
#include "pbm_decoder.hpp"
#include "pm.hpp"
#include "pm_internal.hpp"

namespace {

// The input being read: one image at a time; pbm_readpbminit starts over
// with a new stream.
std::unique_ptr<descriptor_source> input_source;
std::unique_ptr<pbm_decoder> decoder;
pbm_header header;
std::vector<unsigned char> packed_row;  // for the rows read a pixel a byte

void give_back() { decoder->give_back_read_ahead(); }

// A decoder on FILE, which pm_close will give the read-ahead back to.
pbm_decoder& start_reading(FILE* file) {
    const int descriptor = pm_input_descriptor(file);
    decoder.reset();
    input_source = std::make_unique<descriptor_source>(descriptor);
    decoder = std::make_unique<pbm_decoder>(*input_source);
    pm_bind_input(file, give_back);
    return *decoder;
}

[[noreturn]] void report(const core_failure& failure) {
    // What was read ahead goes back to the input after a failure too, so that
    // a file shared with the next reader is left where the failure was.
    decoder->give_back_read_ahead();
    pm_report_input_failure(failure, core_error::not_pbm, "not a PBM image", decoder->start(), decoder->start_size(),
                            "To convert it, make a PBM of it first, for instance with Pillow:", " | pbmtoyz");
}

void read_row(FILE* file, unsigned char* packed, int width, int format) {
    if (!pm_is_bound_input(file) || width != header.width || format != (header.raw ? pbm_format_raw : pbm_format_plain))
        pm_fail(pm_exit_failure, "internal error: row read outside the image");
    if (!decoder->read_row(packed)) report(decoder->failure());
}

}  // namespace

void pbm_readpbminit(FILE* file, int* width, int* height, int* format) {
    pbm_decoder& reader = start_reading(file);
    if (!reader.read_header(&header)) report(reader.failure());
    *width = header.width;
    *height = header.height;
    *format = header.raw ? pbm_format_raw : pbm_format_plain;
}

void pbm_readpbmrow_packed(FILE* file, unsigned char* packed_row_, int width, int format) {
    read_row(file, packed_row_, width, format);
}

void pbm_readpbmrow(FILE* file, unsigned char* row, int width, int format) {
    packed_row.resize(static_cast<std::size_t>(pbm_packed_row_bytes(width)));
    read_row(file, packed_row.data(), width, format);
    pbm_unpack_row(packed_row.data(), width, row);
}

void pm_pbm_to_yz(FILE* input) {
    pbm_decoder& reader = start_reading(input);
    core_failure failure;
    if (!pbm_to_yz(reader, pm_start_writing(), &failure)) report(failure);
}
