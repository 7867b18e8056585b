// SPDX-License-Identifier: MIT
// Writing YZ bitmaps (the format is described in yz_format.hpp).
#ifndef PBMTOYZ_YZ_ENCODER_HPP
#define PBMTOYZ_YZ_ENCODER_HPP

#include "byte_io.hpp"
#include "core_status.hpp"

// Checks that a YZ header can hold WIDTH and HEIGHT: a larger image would get
// a header that contradicts its body. Fills *FAILURE when it cannot.
bool yz_dimensions_fit(int width, int height, core_failure* failure);

// A bit packer over a sink. It knows nothing of rows: the caller supplies
// each row's pad bits, or gives whole packed rows.
class yz_encoder {
public:
    // Writes to SINK, which must outlive the encoder.
    explicit yz_encoder(byte_sink& sink) : sink_(sink) {}
    yz_encoder(const yz_encoder&) = delete;
    yz_encoder& operator=(const yz_encoder&) = delete;

    // Writes the header and resets the bit packer. Note the order: height
    // first, then width, although the header holds the width first.
    bool write_header(int height, int width);

    // Adds one bit: 1 for the pixel value 1, 0 for any other value.
    bool put_bit(unsigned char pixel);

    // Writes BYTES packed bytes of body as they are, in one write, as
    // 8 * BYTES calls of put_bit with their bits would (the last byte is
    // written, not kept pending). The bits given so far must end at a byte
    // boundary.
    bool put_row_packed(const unsigned char* packed, int bytes);

    // Writes the pending byte and resets the bit packer.
    bool emit_byte();

    // Writes the last pending byte, if any bit is pending.
    bool finish();

    // The first failure, once a call has returned false.
    const core_failure& failure() const { return failure_; }

private:
    bool write(const unsigned char* bytes, int count);
    void reset();

    byte_sink& sink_;
    core_failure failure_;
    // A byte that holds 8 bits stays pending until the next bit arrives or
    // the encoder finishes, so pending_bits_ + bit_position_ == 7 holds
    // between calls, with bit_position_ at -1 for a full byte.
    unsigned char pending_byte_ = 0;
    int pending_bits_ = 0;
    int bit_position_ = 7;
};

#endif
