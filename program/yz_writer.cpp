// SPDX-License-Identifier: MIT
// The writer's operations over the one default encoder, which holds the
// writer's three state values: the pending byte, how many bits it holds,
// and where the next bit goes.
#include "yz_writer.hpp"

#include <memory>

#include "pm.hpp"
#include "pm_internal.hpp"
#include "yz_encoder.hpp"

namespace {

std::unique_ptr<yz_encoder> encoder;

yz_encoder& writer() {
    if (!encoder) encoder = std::make_unique<yz_encoder>(pm_output_sink());
    return *encoder;
}

void check(bool written) {
    if (!written) pm_report(writer().failure());
}

}  // namespace

yz_encoder& pm_start_writing() {
    encoder.reset();
    return writer();
}

void yz_write_header(int height, int width) {
    // A new header starts a new bitmap: the packer, and any failure, start over.
    check(pm_start_writing().write_header(height, width));
}

void yz_put_bit(unsigned char pixel) { check(writer().put_bit(pixel)); }

void yz_put_row_packed(const unsigned char* packed, int bytes) { check(writer().put_row_packed(packed, bytes)); }

void yz_emit_byte() { check(writer().emit_byte()); }

void yz_finish() { check(writer().finish()); }
