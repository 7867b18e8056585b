// SPDX-License-Identifier: MIT
// Reading PBM images. The format as the decoder takes it:
//
//   magic     "P1" (plain) or "P4" (raw)
//   header    magic, width, height: ASCII decimal tokens separated by white
//             space; a comment runs from '#' to the next CR or LF and may
//             stand anywhere between the tokens
//   raw       one white-space byte after the height, then each row as
//             (width + 7) / 8 bytes, most significant bit first, 1 = black;
//             the pad bits at the end of a row are ignored
//   plain     the characters '0' and '1', any white space between them, and
//             comments anywhere
//
// Only the first image of the input is read. The decoder reads ahead in
// large blocks; return_read_ahead() returns what it read past the image
// to a source that can take it.
#ifndef PBMTOYZ_PBM_DECODER_HPP
#define PBMTOYZ_PBM_DECODER_HPP

#include <climits>
#include <cstddef>

#include "byte_io.hpp"
#include "core_status.hpp"
#include "decoder_state.hpp"

struct pbm_header {
    int width = 0;   // non-negative, at most INT_MAX
    int height = 0;  // non-negative, at most INT_MAX
    bool raw = false;  // P4; else P1
};

// Each variant of the plain-row packer (pbm_plain_variants.hpp) has this
// type; the decoder picks the widest that the processor runs.
using pbm_pack_plain_function = void(const unsigned char** next, const unsigned char* end, unsigned char* packed,
                                     int* x, int width);

class pbm_decoder {
public:
    // Reads from SOURCE, which must outlive the decoder.
    explicit pbm_decoder(byte_source& source);
    pbm_decoder(const pbm_decoder&) = delete;
    pbm_decoder& operator=(const pbm_decoder&) = delete;

    // The largest width and height to accept, for input the caller does not
    // trust: a larger one fails the header as soon as it is read. By
    // default, any that a header can give. Before the header.
    void set_limits(int max_width, int max_height) {
        state_.max_width = max_width;
        state_.max_height = max_height;
    }

    // Reads the header. Call it once, first.
    bool read_header(pbm_header* header);

    // Reads the next row into PACKED, packed_row_bytes(width) (packed_row.hpp) bytes: its
    // pixels eight to a byte, the first in the most significant bit, 1 =
    // black, the pad bits after the last pixel cleared.
    bool read_row(unsigned char* packed);

    // For a raw image, instead of read_row: the next rows as they lie in
    // the decoder's buffer, laid out as read_row lays them out, pad bits
    // cleared. *ROWS points at the first and *COUNT says how many there are:
    // at least one, at most the rows left; they stay valid until the next
    // call. For rows of at most read_buffer::whole_capacity bytes.
    bool read_raw_rows(const unsigned char** rows, int* count);

    // Returns to the source what was read past the image; call it when
    // done, after a failure too.
    void return_read_ahead() { state_.input.unread_rest(); }

    // The first failure, once a call has returned false.
    const core_failure& failure() const { return state_.failure; }

    // The header as far as it was read: all of it once read_header has
    // returned true.
    const pbm_header& header() const { return header_; }

    // The first bytes of the input, as read when it was judged: up to
    // decoder_state::start_length of them when it is not PBM, so that a
    // caller can tell a kind of file from them.
    const unsigned char* start() const { return state_.start; }
    std::size_t start_size() const { return state_.start_size; }

private:
    static constexpr std::size_t magic_length = 2;  // "P1" or "P4"

    bool premature_end();
    int next_byte();
    bool refill();
    void skip_comment();
    int next_token_byte();
    bool read_dimension(const char* name, int limit, int* value, int* terminator);
    bool read_magic();
    bool end_header(int terminator);
    bool read_raw_row(unsigned char* packed);
    // Kept out of read_row, so that a raw row pays for none of its registers.
    [[gnu::noinline]] bool read_plain_row(unsigned char* packed);
    bool plain_byte_at_a_time(unsigned char* packed, int* x);

    decoder_state state_;
    pbm_pack_plain_function* pack_plain_ = nullptr;  // chosen once the header says plain
    std::size_t read_size_ = read_buffer::capacity;   // what each refill reads, more for a large plain raster
    pbm_header header_;
};

#endif
