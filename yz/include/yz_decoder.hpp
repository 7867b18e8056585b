// SPDX-License-Identifier: MIT
// Reading YZ bitmaps (the format is described in yz_format.hpp).
#ifndef PBMTOYZ_YZ_DECODER_HPP
#define PBMTOYZ_YZ_DECODER_HPP

#include <cstddef>
#include <string>

#include "byte_io.hpp"
#include "core_status.hpp"
#include "yz_format.hpp"

class yz_decoder {
public:
    // Reads from SOURCE, which must outlive the decoder.
    explicit yz_decoder(byte_source& source) : input_(source) {}
    yz_decoder(const yz_decoder&) = delete;
    yz_decoder& operator=(const yz_decoder&) = delete;

    // The largest width and height to accept, for input the caller does not
    // trust; by default the most a header can hold. Before the header.
    void set_limits(int max_width, int max_height) {
        max_width_ = max_width;
        max_height_ = max_height;
    }

    // Reads and checks the 8-byte header: the magic "yz", four dimension
    // digits from 0x20 to 0x5F, and depth 1 ("!"). The byte at offset 7 is
    // read but not judged. Call it once, first.
    bool read_header(yz_dimensions* dimensions);

    // Reads the next row, yz_row_bytes(width) bytes, into ROW, as it stands:
    // pad bits included.
    bool read_row(unsigned char* row);

    // Gives what was read past the image back to the source; call it when
    // done, after a failure too.
    void give_back_read_ahead() { input_.give_back(); }

    // The first failure, once a call has returned false.
    const core_failure& failure() const { return failure_; }

    // The first bytes of an input that is not a YZ bitmap, up to
    // read_buffer::start_length of them, for a caller that tells a kind of
    // file from them.
    const unsigned char* start() const { return start_; }
    std::size_t start_size() const { return start_size_; }

private:
    bool fail(core_error error, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool not_a_bitmap();
    std::size_t read_bytes(unsigned char* bytes, std::size_t count);
    std::string position() const;
    bool digit_value(int offset, const char* name, int* value);
    bool dimension_at(int offset, const char* name, int* value);

    read_buffer input_;
    core_failure failure_;
    bool header_read_ = false;
    yz_dimensions dimensions_ = {0, 0};
    int rows_read_ = 0;
    int max_width_ = yz_max_dimension;
    int max_height_ = yz_max_dimension;
    unsigned char header_[yz_header_size] = {};
    unsigned char start_[read_buffer::start_length] = {};
    std::size_t start_size_ = 0;
};

#endif
