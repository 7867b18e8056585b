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
// large blocks; give_back_read_ahead() returns what it read past the image
// to a source that can take it.
#ifndef PBMTOYZ_PBM_DECODER_HPP
#define PBMTOYZ_PBM_DECODER_HPP

#include <climits>
#include <cstddef>

#include "byte_io.hpp"
#include "core_status.hpp"

struct pbm_header {
    int width = 0;   // non-negative, at most INT_MAX
    int height = 0;  // non-negative, at most INT_MAX
    bool raw = false;  // P4; else P1
};

// The bytes of one packed row: its pixels, one bit each, padded to a whole
// byte. A raw PBM row, and a YZ row, are laid out so.
// Written so that no width up to INT_MAX overflows.
constexpr int pbm_packed_row_bytes(int width) { return width / 8 + (width % 8 != 0 ? 1 : 0); }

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
        max_width_ = max_width;
        max_height_ = max_height;
    }

    // Reads the header. Call it once, first.
    bool read_header(pbm_header* header);

    // Reads the next row into PACKED, pbm_packed_row_bytes(width) bytes: its
    // pixels eight to a byte, the first in the most significant bit, 1 =
    // black, the pad bits after the last pixel cleared.
    bool read_row(unsigned char* packed);

    // For a raw image, in place of read_row: the next rows as they lie in
    // the decoder's buffer, laid out as read_row lays them out, pad bits
    // cleared. *ROWS points at the first and *COUNT says how many there are:
    // at least one, at most the rows left; they stay valid until the next
    // call. For rows of at most read_buffer::in_place_capacity bytes.
    bool read_raw_rows(const unsigned char** rows, int* count);

    // Gives what was read past the image back to the source; call it when
    // done, after a failure too.
    void give_back_read_ahead() { input_.give_back(); }

    // The first failure, once a call has returned false.
    const core_failure& failure() const { return failure_; }

    // The first bytes of the input, as read when it was judged: up to
    // read_buffer::start_length of them when it is not PBM, so that a caller
    // can tell a kind of file from them.
    const unsigned char* start() const { return start_; }
    std::size_t start_size() const { return start_size_; }

private:
    static constexpr std::size_t magic_length = 2;  // "P1" or "P4"

    bool fail(core_error error, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool premature_end();
    const char* position(char (&text)[64]) const;
    int next_byte();
    bool note_read_error();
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

    read_buffer input_;
    pbm_pack_plain_function* pack_plain_ = nullptr;  // chosen once the header says plain
    core_failure failure_;
    bool header_read_ = false;
    pbm_header header_;
    int rows_read_ = 0;
    int max_width_ = INT_MAX;
    int max_height_ = INT_MAX;
    unsigned char start_[read_buffer::start_length] = {};
    std::size_t start_size_ = 0;
};

// Expands a packed row of WIDTH pixels into one byte a pixel, 1 = black, for
// callers that want a pixel a byte.
void pbm_unpack_row(const unsigned char* packed, int width, unsigned char* pixels);

#endif
