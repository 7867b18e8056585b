// SPDX-License-Identifier: MIT
// What the PBM and the YZ decoder keep and say alike: the read-ahead buffer
// over their source, the first failure, the caller's limits, how far into
// the image they are, and the first bytes of an input that is not in their
// format.
#ifndef PBMTOYZ_DECODER_STATE_HPP
#define PBMTOYZ_DECODER_STATE_HPP

#include <cstddef>
#include <string>

#include "byte_io.hpp"
#include "core_status.hpp"

struct decoder_state {
    // How much of its start a decoder keeps of an input that is not in its
    // format, so that a caller can tell what kind of file it is: enough for
    // the signatures of the common image formats, of which a BMP file's, its
    // header and the size of the header after it, is the longest at 18 bytes.
    static constexpr std::size_t start_length = 18;

    decoder_state(byte_source& source, int max_dimension)
        : input(source), max_width(max_dimension), max_height(max_dimension) {}

    // Keeps FORMAT filled in as the failure of ERROR, unless one is kept
    // already. Returns false, for a caller to return.
    bool fail(core_error error, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Where the decoder is, for messages: "in the header", "in row 12 of 40".
    // Made only for a message: formatting it for every row would cost more
    // than reading the row.
    std::string position() const;

    // Keeps the failure of the buffer's last read, where it failed, unless a
    // failure is kept already: a failed read ends the input as its end does,
    // and what the decoder then makes of the end is not news. Returns false.
    bool note_read_error();

    // Fails when VALUE, the dimension NAME, is past LIMIT, the caller's.
    bool within_limit(const char* name, long long value, int limit);

    // Keeps the first bytes of the input, up to start_length, reading that
    // many first where READ_FURTHER; then notes a failed read.
    bool keep_start(bool read_further);

    read_buffer input;
    core_failure failure;
    int max_width;
    int max_height;
    bool header_read = false;  // read_header was called
    int height = 0;            // once the header has been read whole
    int rows_read = 0;
    unsigned char start[start_length] = {};
    std::size_t start_size = 0;
};

#endif
