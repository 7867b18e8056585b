// SPDX-License-Identifier: MIT
// Reading YZ bitmaps (the format is described in yz_format.hpp).
#ifndef PBMTOYZ_YZ_DECODER_HPP
#define PBMTOYZ_YZ_DECODER_HPP

#include <cstddef>

#include "byte_io.hpp"
#include "core_status.hpp"
#include "decoder_state.hpp"
#include "yz_format.hpp"

class yz_decoder {
public:
    // Reads from SOURCE, which must outlive the decoder.
    explicit yz_decoder(byte_source& source) : state_(source, yz_max_dimension) {}
    yz_decoder(const yz_decoder&) = delete;
    yz_decoder& operator=(const yz_decoder&) = delete;

    // The largest width and height to accept, for input the caller does not
    // trust; by default the most a header can hold. Before the header.
    void set_limits(int max_width, int max_height) {
        state_.max_width = max_width;
        state_.max_height = max_height;
    }

    // Reads and checks the 8-byte header: the magic "yz", four dimension
    // digits from 0x20 to 0x5F, and depth 1 ("!"). The byte at offset 7 is
    // read but not judged. Call it once, first.
    bool read_header(yz_dimensions* dimensions);

    // Reads the next row, packed_row_bytes(width) bytes, into ROW, as it stands:
    // pad bits included.
    bool read_row(unsigned char* row);

    // Instead of read_row: the next rows as they lie in the decoder's
    // buffer, packed_row_bytes(width) bytes each, their pad bits cleared
    // where they lie (a raw PBM row wants them clear). *ROWS points at the
    // first and *COUNT says how many there are: at least one, at most MOST
    // and the rows left, as many as the buffer holds whole; they stay valid
    // until the next call. The buffer is filled whole
    // (read_buffer::whole_capacity), so that a caller that writes the rows
    // from where they lie needs half the reads and writes.
    bool read_raw_rows(const unsigned char** rows, int* count, int most);

    // Returns to the source what was read past the image; call it when
    // done, after a failure too.
    void return_read_ahead() { state_.input.unread_rest(); }

    // The first failure, once a call has returned false.
    const core_failure& failure() const { return state_.failure; }

    // The first bytes of an input that is not a YZ bitmap, up to
    // decoder_state::start_length of them, for a caller that tells a kind
    // of file from them.
    const unsigned char* start() const { return state_.start; }
    std::size_t start_size() const { return state_.start_size; }

private:
    bool not_a_bitmap();
    std::size_t read_bytes(unsigned char* bytes, std::size_t count);
    bool digit_value(int offset, const char* name, int* value);
    bool dimension_at(int offset, const char* name, int* value);

    decoder_state state_;
    int width_ = 0;  // once the header has been read whole
    unsigned char header_[yz_header_size] = {};
};

#endif
