// SPDX-License-Identifier: MIT
// Writing YZ bitmaps (the format is described in yz_format.hpp).
#ifndef PBMTOYZ_YZ_ENCODER_HPP
#define PBMTOYZ_YZ_ENCODER_HPP

#include "byte_io.hpp"
#include "core_status.hpp"

// Checks that a YZ header can hold WIDTH and HEIGHT: a larger image would get
// a header that contradicts its body. Fills *FAILURE when it cannot.
bool yz_dimensions_fit(int width, int height, core_failure* failure);

// The header, then the body as whole packed rows, over a sink. A YZ row is a
// packed row with its pad bits clear; the caller hands over rows laid out so.
class yz_encoder {
public:
    // Writes to SINK, which must outlive the encoder.
    explicit yz_encoder(byte_sink& sink) : sink_(sink) {}
    yz_encoder(const yz_encoder&) = delete;
    yz_encoder& operator=(const yz_encoder&) = delete;

    // Writes the header. Note the order: height first, then width, although
    // the header holds the width first.
    bool write_header(int height, int width);

    // Writes BYTES bytes of whole rows as they are, in one write.
    bool write_rows(const unsigned char* rows, int bytes);

    // The first failure, once a call has returned false.
    const core_failure& failure() const { return failure_; }

private:
    bool write(const unsigned char* bytes, int count);

    byte_sink& sink_;
    core_failure failure_;
};

#endif
