// SPDX-License-Identifier: MIT
// The C library as its users meet it: through its header alone, over memory,
// callbacks, files and descriptors, with every kind of failure.
#include "pbmtoyz.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "library_contexts.hpp"
#include "platform.hpp"
#include "test_support.hpp"

namespace {

using bytes = std::vector<unsigned char>;

// PIXELS ('0'/'1', row after row) as the rows of LAYOUT, one after another.
bytes rows_in(int width, int height, const std::string& pixels, int layout) {
    // The stride comes from the library and not from a formula here, so the rows match what the
    // encoder and the decoder expect. The vector starts out all zero, which means that only '1'
    // pixels need writing and that the spare bits after the last pixel of a packed row stay 0.
    const size_t stride = pbmtoyz_row_size(width, layout);
    bytes rows(stride * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // PIXELS has no separators between rows, so pixel (x, y) is character y * width + x:
            // in an image 3 wide, (1, 2) is character 7.
            if (pixels[static_cast<size_t>(y * width + x)] != '1') continue;
            unsigned char* row = rows.data() + stride * static_cast<size_t>(y);
            if (layout == PBMTOYZ_ROW_BYTES)
                row[x] = 1;
            else
                row[x / 8] = static_cast<unsigned char>(row[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return rows;
}

// A write callback collecting into a std::string; fails once FAIL_AFTER
// bytes have been taken, when set.
struct collector {
    std::string written;
    // The largest size_t stands for no limit, as no total can exceed it.
    size_t fail_after = static_cast<size_t>(-1);
    static int write(void* user, const void* data, size_t size) {
        auto* self = static_cast<collector*>(user);
        // A piece that would pass the limit is refused whole, so WRITTEN holds just the pieces
        // that were accepted. Reaching the limit exactly is still a success: with fail_after 10, a
        // write of 2 bytes after 8 is taken and the next one is not. The error number returned
        // here is what the library turns into its message.
        if (self->written.size() + size > self->fail_after) return ENOSPC;
        self->written.append(static_cast<const char*>(data), size);
        return 0;
    }
};

// A read callback handing out INPUT in pieces of 1, 2, 3, ... bytes, with
// an EINTR and an EAGAIN between them, which the library must retry.
struct dripper {
    std::string input;
    size_t next = 0;
    // Counts every call, the refused ones too, since both the errors and the piece sizes are
    // derived from it.
    int calls = 0;
    static int read(void* user, void* buffer, size_t size, size_t* got) {
        auto* self = static_cast<dripper*>(user);
        ++self->calls;
        // Calls go round in threes: EINTR, EAGAIN, then data. The two errors leave *got and the
        // buffer alone, so a caller that looked at the count after an error would see whatever it
        // had there before.
        if (self->calls % 3 == 1) return EINTR;
        if (self->calls % 3 == 2) return EAGAIN;
        // Data is handed out on calls 3, 6, 9 and so on, where calls % 7 + 1 gives at most 4, 7,
        // 3, 6, 2, 5 and 1 bytes before the sizes repeat. The caller's buffer size and the input
        // left can make a piece smaller. Once the input is used up the piece is 0 with a return of
        // 0, which is how the end of input is told.
        const size_t piece = std::min({size, input_left(*self), static_cast<size_t>(self->calls % 7 + 1)});
        self->input.copy(static_cast<char*>(buffer), piece, self->next);
        self->next += piece;
        *got = piece;
        return 0;
    }
    // Cannot wrap below zero: a piece is never larger than what is left, so next stops at the size
    // of the input.
    static size_t input_left(const dripper& self) { return self.input.size() - self.next; }
};

// Encodes PIXELS through the full sequence the library asks for: output, header, rows from top to
// bottom, finish. The checks are EXPECT and not ASSERT because a fatal gtest assertion needs a
// function returning void; after a failure the helper therefore goes on, and the caller compares
// what came out.
std::string encode_by(bool callback, int width, int height, const std::string& pixels, int layout) {
    const bytes rows = rows_in(width, height, pixels, layout);
    encoder_ptr encoder(pbmtoyz_encoder_new());
    collector out;
    const pbmtoyz_dimensions dimensions = {width, height};
    // Exactly the size the library announces, with no slack, so an announced size that is too
    // small shows up as a full buffer. In the callback case the string is used for its size alone.
    std::string memory(pbmtoyz_yz_size(&dimensions), '\0');
    if (callback)
        EXPECT_EQ(pbmtoyz_encoder_set_callback(encoder.get(), collector::write, &out), PBMTOYZ_OK);
    else
        EXPECT_EQ(pbmtoyz_encoder_set_buffer(encoder.get(), memory.data(), memory.size()), PBMTOYZ_OK);
    EXPECT_EQ(pbmtoyz_encoder_write_header(encoder.get(), &dimensions), PBMTOYZ_OK);
    const size_t stride = pbmtoyz_row_size(width, layout);
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(pbmtoyz_encoder_write_row(encoder.get(), rows.data() + stride * static_cast<size_t>(y), layout),
                  PBMTOYZ_OK);
    EXPECT_EQ(pbmtoyz_encoder_finish(encoder.get()), PBMTOYZ_OK) << pbmtoyz_encoder_message(encoder.get());
    // The count of bytes written has to agree with the announced size for both kinds of output.
    EXPECT_EQ(pbmtoyz_encoder_size(encoder.get()), memory.size());
    return callback ? out.written : memory;
}

// Decodes YZ into rows of LAYOUT, one after another.
bytes decode_by(bool callback, const std::string& yz, int layout, pbmtoyz_dimensions* dimensions) {
    decoder_ptr decoder(pbmtoyz_decoder_new());
    // Sets the input alone; the position and the call count start from their defaults. The memory
    // case leaves this object unused.
    dripper in{yz};
    if (callback)
        EXPECT_EQ(pbmtoyz_decoder_set_callback(decoder.get(), dripper::read, &in), PBMTOYZ_OK);
    else
        EXPECT_EQ(pbmtoyz_decoder_set_buffer(decoder.get(), yz.data(), yz.size()), PBMTOYZ_OK);
    EXPECT_EQ(pbmtoyz_decoder_read_header(decoder.get(), dimensions), PBMTOYZ_OK);
    // The size of the result comes from the header just read, not from the caller, so the rows can
    // only be allocated after read_header.
    const size_t stride = pbmtoyz_row_size(dimensions->width, layout);
    bytes rows(stride * static_cast<size_t>(dimensions->height));
    for (int y = 0; y < dimensions->height; ++y)
        EXPECT_EQ(pbmtoyz_decoder_read_row(decoder.get(), rows.data() + stride * static_cast<size_t>(y), layout),
                  PBMTOYZ_OK)
            << pbmtoyz_decoder_message(decoder.get());
    return rows;
}

// Encoding and decoding are checked apart: the decoder is given the expected bitmap, not the
// encoder's output, so two matching mistakes cannot cancel out. Both layouts and both ways of
// passing data have to produce the very same bytes.
TEST(Library, RoundTripsOfEveryWidthInBothLayoutsOverMemoryAndCallbacks) {
    std::vector<int> widths;
    // Takes in every remainder modulo 8, several times over, and the empty row of width 0. In the
    // packed layout that is rows of up to 9 bytes.
    for (int width = 0; width <= 70; ++width) widths.push_back(width);
    // The largest width a bitmap can hold; one more is refused, as the conversion and misuse tests
    // check.
    widths.push_back(4095);
    unsigned seed = 1;
    for (int width : widths) {
        const int height = width == 4095 ? 2 : 3;
        // A new seed for each width gives each its own pixels, while the fixed start keeps a
        // failure repeatable.
        const std::string pixels = random_pixels(width, height, seed++);
        const std::string expected = expected_yz(width, height, pixels);
        for (int layout : {PBMTOYZ_ROW_PACKED, PBMTOYZ_ROW_BYTES}) {
            for (bool callback : {false, true}) {
                SCOPED_TRACE("width " + std::to_string(width) + ", layout " + std::to_string(layout) +
                             (callback ? ", callbacks" : ", memory"));
                // Fatal, so that the first wrong bitmap ends the test instead of repeating the
                // failure for the widths that follow.
                ASSERT_EQ(encode_by(callback, width, height, pixels, layout), expected);
                // No image has these dimensions, so a header call that left them unset could not
                // pass for width 0.
                pbmtoyz_dimensions dimensions = {-1, -1};
                const bytes rows = decode_by(callback, expected, layout, &dimensions);
                EXPECT_EQ(dimensions.width, width);
                EXPECT_EQ(dimensions.height, height);
                // Compares whole rows, spare bits included. A packed row of width 70 has 9 bytes
                // with 2 bits left over, and the decoder must deliver them as 0, as rows_in does.
                EXPECT_EQ(rows, rows_in(width, height, pixels, layout));
            }
        }
    }
}

// The one-call forms must give the same bytes as the row by row calls. A width of 37 is no
// multiple of 8, so a packed row takes 5 bytes with 3 spare bits, while the byte layout takes 37.
TEST(Library, WholeImagesAtOnce) {
    const std::string pixels = random_pixels(37, 11, 5);
    const std::string expected = expected_yz(37, 11, pixels);
    for (int layout : {PBMTOYZ_ROW_PACKED, PBMTOYZ_ROW_BYTES}) {
        const bytes rows = rows_in(37, 11, pixels, layout);
        const pbmtoyz_dimensions dimensions = {37, 11};
        std::string yz(pbmtoyz_yz_size(&dimensions), '\0');
        size_t size = 0;
        ASSERT_EQ(pbmtoyz_encode(&dimensions, rows.data(), layout, yz.data(), yz.size(), &size), PBMTOYZ_OK);
        EXPECT_EQ(size, yz.size());
        EXPECT_EQ(yz, expected);
        // One byte short of the bitmap is enough to be refused.
        EXPECT_EQ(pbmtoyz_encode(&dimensions, rows.data(), layout, yz.data(), yz.size() - 1, &size),
                  PBMTOYZ_ERROR_BUFFER_FULL);

        pbmtoyz_dimensions got = {0, 0};
        bytes back(rows.size());
        ASSERT_EQ(pbmtoyz_decode(expected.data(), expected.size(), PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION,
                                 &got, back.data(), back.size(), layout),
                  PBMTOYZ_OK);
        EXPECT_EQ(back, rows);
        // The width limit is one below the image's 37 while the height limit of 100 leaves room,
        // so the width alone is refused.
        EXPECT_EQ(pbmtoyz_decode(expected.data(), expected.size(), 36, 100, &got, back.data(), back.size(), layout),
                  PBMTOYZ_ERROR_LIMIT);
        // Here the limits allow the image, which leaves the pixel buffer, one byte too small, as
        // the only reason to fail.
        EXPECT_EQ(pbmtoyz_decode(expected.data(), expected.size(), 100, 100, &got, back.data(), back.size() - 1,
                                 layout),
                  PBMTOYZ_ERROR_BUFFER_FULL);
    }
}

// A PBM image in memory to a YZ bitmap through a callback: the programs'
// bytes, from the plain and the raw spelling.
TEST(Library, ConvertsPbmInOneCall) {
    const std::string pixels = random_pixels(100, 20, 6);
    for (const std::string& pbm : {as_plain_pbm(100, 20, pixels), as_raw_pbm(100, 20, pixels, 0xFF)}) {
        reader_ptr reader(pbmtoyz_pbm_reader_new());
        encoder_ptr encoder(pbmtoyz_encoder_new());
        collector out;
        ASSERT_EQ(pbmtoyz_pbm_reader_set_buffer(reader.get(), pbm.data(), pbm.size()), PBMTOYZ_OK);
        ASSERT_EQ(pbmtoyz_encoder_set_callback(encoder.get(), collector::write, &out), PBMTOYZ_OK);
        // The single call reads the header, passes on the rows and finishes the bitmap: the test
        // makes no other call before it compares the complete output.
        ASSERT_EQ(pbmtoyz_convert(reader.get(), encoder.get()), PBMTOYZ_OK);
        EXPECT_EQ(out.written, expected_yz(100, 20, pixels));
    }
    // The failing side holds the message.
    const struct {
        // The first input has two of the three pixels of its second row, so the reader fails. The
        // second is a valid header without pixels: the encoder has to refuse the width of 4096
        // before the missing row is noticed, or the status would be a different one.
        std::string pbm;
        int status;
        // Tells which of the two contexts to ask for the message.
        bool reader_failed;
        const char* message;
    } cases[] = {
        {"P1 3 2\n1 0 1\n0 1", PBMTOYZ_ERROR_TRUNCATED, true, "premature end of file in row 2 of 2"},
        {"P4 4096 1\n", PBMTOYZ_ERROR_TOO_LARGE, false, "width 4096 exceeds 4095, the largest a YZ bitmap can hold"},
        {"\x89PNG\r\n\x1A\n", PBMTOYZ_ERROR_NOT_PBM, true,
         "not a PBM image (it is a PNG image)"},
    };
    for (const auto& c : cases) {
        reader_ptr reader(pbmtoyz_pbm_reader_new());
        encoder_ptr encoder(pbmtoyz_encoder_new());
        collector out;
        ASSERT_EQ(pbmtoyz_pbm_reader_set_buffer(reader.get(), c.pbm.data(), c.pbm.size()), PBMTOYZ_OK);
        ASSERT_EQ(pbmtoyz_encoder_set_callback(encoder.get(), collector::write, &out), PBMTOYZ_OK);
        EXPECT_EQ(pbmtoyz_convert(reader.get(), encoder.get()), c.status) << c.message;
        EXPECT_STREQ(c.reader_failed ? pbmtoyz_pbm_reader_message(reader.get()) : pbmtoyz_encoder_message(encoder.get()),
                     c.message);
    }
}

// An input of another kind is named in the programs' words, the same for a
// reader over memory and over a callback that hands out a few bytes at a
// time (a BMP file is told by its first 18), for the one-call forms too; an
// input of no kind known keeps what its first bytes are.
TEST(Library, OtherKindsOfFileAreNamedAsTheProgramsNameThem) {
    using namespace std::string_literals;
    // Inputs holding zero bytes carry the s suffix, which keeps their full length. Built from a
    // plain literal, the string would end at the first zero: the BMP case would shrink from 20
    // bytes to 3. The cases with an x after the magic number show that two matching characters do
    // not suffice to name a kind.
    const struct {
        const char* name;
        std::string input;
        bool to_yz;  // given to the PBM reader, else to the YZ decoder
        const char* message;
    } cases[] = {
        {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, true, "not a PBM image (it is a PNG image)"},
        {"raw pgm", "P5 1 1 255\n\0"s, true, "not a PBM image (it is a PGM graymap, magic P5)"},
        {"raw ppm", "P6\n1 1\n255\n\0\0\0"s, true, "not a PBM image (it is a PPM pixmap, magic P6)"},
        {"bmp", "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0"s, true, "not a PBM image (it is a BMP image)"},
        {"yz bitmap", "yz ! !! \x80", true, "not a PBM image (it is a YZ bitmap: use yztopbm to read it)"},
        {"text", "hello", true, "not a PBM image: no P1 or P4 magic number at the start (found 'h', 'e')"},
        {"a word after P5", "P5x", true, "not a PBM image: no P1 or P4 magic number at the start (found 'P', '5')"},
        {"pbm image", "P4\n1 1\n\x80", false, "not a YZ bitmap (it is a PBM image: use pbmtoyz to read it)"},
        {"gif", "GIF89a\x01\0\x01\0"s, false, "not a YZ bitmap (it is a GIF image)"},
        {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, false, "not a YZ bitmap (it is a JPEG image)"},
        {"a word after P4", "P4x", false, "not a YZ bitmap: no \"yz\" magic number at the start (found 'P', '4')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pbmtoyz_dimensions dimensions = {0, 0};
        for (const bool callback : {false, true}) {
            // A new one for each pass, so that every input is handed out from its start. Its first
            // three pieces come to 14 bytes at most, so the 18 bytes that tell a BMP file take at
            // least four pieces, with errors in between.
            dripper in{c.input};
            if (c.to_yz) {
                reader_ptr reader(pbmtoyz_pbm_reader_new());
                ASSERT_EQ(callback ? pbmtoyz_pbm_reader_set_callback(reader.get(), dripper::read, &in)
                                   : pbmtoyz_pbm_reader_set_buffer(reader.get(), c.input.data(), c.input.size()),
                          PBMTOYZ_OK);
                EXPECT_EQ(pbmtoyz_pbm_reader_read_header(reader.get(), &dimensions), PBMTOYZ_ERROR_NOT_PBM);
                EXPECT_STREQ(pbmtoyz_pbm_reader_message(reader.get()), c.message);
            } else {
                decoder_ptr decoder(pbmtoyz_decoder_new());
                ASSERT_EQ(callback ? pbmtoyz_decoder_set_callback(decoder.get(), dripper::read, &in)
                                   : pbmtoyz_decoder_set_buffer(decoder.get(), c.input.data(), c.input.size()),
                          PBMTOYZ_OK);
                EXPECT_EQ(pbmtoyz_decoder_read_header(decoder.get(), &dimensions), PBMTOYZ_ERROR_NOT_YZ);
                EXPECT_STREQ(pbmtoyz_decoder_message(decoder.get()), c.message);
            }
        }
        char message[100];
        if (c.to_yz) {
            reader_ptr reader(pbmtoyz_pbm_reader_new());
            encoder_ptr encoder(pbmtoyz_encoder_new());
            collector out;
            ASSERT_EQ(pbmtoyz_pbm_reader_set_buffer(reader.get(), c.input.data(), c.input.size()), PBMTOYZ_OK);
            ASSERT_EQ(pbmtoyz_encoder_set_callback(encoder.get(), collector::write, &out), PBMTOYZ_OK);
            EXPECT_EQ(pbmtoyz_convert(reader.get(), encoder.get()), PBMTOYZ_ERROR_NOT_PBM);
            // Finds the message from both contexts, so the caller need not know which side failed.
            EXPECT_STREQ(pbmtoyz_convert_message(reader.get(), encoder.get()), c.message);
            // Nothing may reach the output for an input that was not recognised, not even a
            // header.
            EXPECT_EQ(out.written, "");
        } else {
            // One byte is enough, as the input is refused at its header and no row is decoded.
            unsigned char pixels[1];
            EXPECT_EQ(pbmtoyz_decode_with_message(c.input.data(), c.input.size(), 10, 10, &dimensions, pixels,
                                                  sizeof pixels, PBMTOYZ_ROW_PACKED, message, sizeof message),
                      PBMTOYZ_ERROR_NOT_YZ);
            EXPECT_STREQ(message, c.message);
        }
    }
}

// Cuts each input at every length from 0 to its full size. The full input must be read without
// error, and every shorter one must fail with a message, whether the cut falls in the header or
// within a row.
TEST(Library, EveryCutOfABitmapOrAnImageFails) {
    const std::string pixels = random_pixels(21, 3, 7);
    // The plain text goes without its last character. Had the image been complete before that
    // character, the cut just in front of it would still read well, while the test expects every
    // cut to fail.
    const std::string inputs[] = {expected_yz(21, 3, pixels), as_raw_pbm(21, 3, pixels),
                                  as_plain_pbm(21, 3, pixels).substr(0, as_plain_pbm(21, 3, pixels).size() - 1)};
    for (int i = 0; i < 3; ++i) {
        for (size_t length = 0; length <= inputs[i].size(); ++length) {
            SCOPED_TRACE("input " + std::to_string(i) + " cut at " + std::to_string(length));
            const std::string cut = inputs[i].substr(0, length);
            int status = PBMTOYZ_OK;
            std::string message;
            pbmtoyz_dimensions dimensions = {0, 0};
            // A packed row of 21 pixels: 24 bits, of which 3 are spare.
            unsigned char row[3];
            if (i == 0) {
                decoder_ptr decoder(pbmtoyz_decoder_new());
                pbmtoyz_decoder_set_buffer(decoder.get(), cut.data(), cut.size());
                status = pbmtoyz_decoder_read_header(decoder.get(), &dimensions);
                // Stops at the first failure, so status keeps the header's error or that of the
                // first row that could not be read.
                for (int y = 0; status == PBMTOYZ_OK && y < 3; ++y)
                    status = pbmtoyz_decoder_read_row(decoder.get(), row, PBMTOYZ_ROW_PACKED);
                // Copied into a string because the context is freed at the end of this block and
                // the message is used after it.
                message = pbmtoyz_decoder_message(decoder.get());
                // A failure sticks.
                if (status != PBMTOYZ_OK) {
                    EXPECT_EQ(pbmtoyz_decoder_read_row(decoder.get(), row, 0), status);
                }
            } else {
                reader_ptr reader(pbmtoyz_pbm_reader_new());
                pbmtoyz_pbm_reader_set_buffer(reader.get(), cut.data(), cut.size());
                status = pbmtoyz_pbm_reader_read_header(reader.get(), &dimensions);
                for (int y = 0; status == PBMTOYZ_OK && y < 3; ++y)
                    status = pbmtoyz_pbm_reader_read_row(reader.get(), row, PBMTOYZ_ROW_PACKED);
                message = pbmtoyz_pbm_reader_message(reader.get());
                if (status != PBMTOYZ_OK) {
                    // The reader must keep its failure as the decoder does: a further call gives
                    // the same status again.
                    EXPECT_EQ(pbmtoyz_pbm_reader_read_row(reader.get(), row, 0), status);
                }
            }
            if (length == inputs[i].size()) {
                EXPECT_EQ(status, PBMTOYZ_OK) << message;
                continue;
            }
            // With fewer than two bytes the magic number is incomplete, so the input may count as
            // truncated or as the wrong kind. From two bytes on only truncated is accepted.
            const int empty = i == 0 ? PBMTOYZ_ERROR_NOT_YZ : PBMTOYZ_ERROR_NOT_PBM;
            EXPECT_TRUE(status == PBMTOYZ_ERROR_TRUNCATED || (length < 2 && status == empty)) << status << " " << message;
            EXPECT_FALSE(message.empty());
        }
    }
}

TEST(Library, AFailingWriteFailsTheEncodeAndSticks) {
    encoder_ptr encoder(pbmtoyz_encoder_new());
    collector out;
    // Counted with the collector's rule, the header brings the total to 8 and the first row to 10,
    // which is still allowed; the second row would make it 12 and is refused.
    out.fail_after = 8 + 2;  // the header and one row of two bytes
    ASSERT_EQ(pbmtoyz_encoder_set_callback(encoder.get(), collector::write, &out), PBMTOYZ_OK);
    const pbmtoyz_dimensions dimensions = {16, 3};
    ASSERT_EQ(pbmtoyz_encoder_write_header(encoder.get(), &dimensions), PBMTOYZ_OK);
    const unsigned char row[2] = {0xAB, 0xCD};
    EXPECT_EQ(pbmtoyz_encoder_write_row(encoder.get(), row, PBMTOYZ_ROW_PACKED), PBMTOYZ_OK);
    // The error has to come from this very call, so a row must reach the callback when it is
    // written and not wait for finish.
    EXPECT_EQ(pbmtoyz_encoder_write_row(encoder.get(), row, PBMTOYZ_ROW_PACKED), PBMTOYZ_ERROR_WRITE);
    EXPECT_STREQ(pbmtoyz_encoder_message(encoder.get()), "write error: No space left on device");
    // Neither another row nor finish may succeed after the failure, or a caller who checks only
    // finish would take a cut bitmap for a whole one.
    EXPECT_EQ(pbmtoyz_encoder_write_row(encoder.get(), row, PBMTOYZ_ROW_PACKED), PBMTOYZ_ERROR_WRITE);
    EXPECT_EQ(pbmtoyz_encoder_finish(encoder.get()), PBMTOYZ_ERROR_WRITE);
    EXPECT_EQ(out.written, std::string("yz 0 #! \xAB\xCD"));
    // Counts the bytes the callback accepted, without the refused row.
    EXPECT_EQ(pbmtoyz_encoder_size(encoder.get()), 10U);
}

// Calls out of order, bad arguments and a null context must come back as a status with a message.
// The order checked is output, then header, then as many rows as the header announced, then
// finish.
TEST(Library, MisuseAndMissingRowsAreRefused) {
    const pbmtoyz_dimensions dimensions = {8, 3};
    const unsigned char row[1] = {0xFF};
    {
        encoder_ptr encoder(pbmtoyz_encoder_new());
        collector out;
        pbmtoyz_encoder_set_callback(encoder.get(), collector::write, &out);
        pbmtoyz_encoder_write_header(encoder.get(), &dimensions);
        pbmtoyz_encoder_write_row(encoder.get(), row, PBMTOYZ_ROW_PACKED);
        // The header announced three rows and one was written, so the output would be a bitmap too
        // short for its own header.
        EXPECT_EQ(pbmtoyz_encoder_finish(encoder.get()), PBMTOYZ_ERROR_ROWS_MISSING);
        EXPECT_STREQ(pbmtoyz_encoder_message(encoder.get()), "finished after 1 of 3 rows");
    }
    const struct {
        const char* name;
        // A plain function pointer, which the lambdas below can become because they capture
        // nothing. Each makes the calls leading up to its mistake and returns the status of the
        // last one.
        int (*misuse)(pbmtoyz_encoder*);
    } encoder_cases[] = {
        {"row before the header", [](pbmtoyz_encoder* e) { return pbmtoyz_encoder_write_row(e, "", 0); }},
        {"header before the output",
         [](pbmtoyz_encoder* e) {
             const pbmtoyz_dimensions d = {1, 1};
             return pbmtoyz_encoder_write_header(e, &d);
         }},
        {"output set twice",
         [](pbmtoyz_encoder* e) {
             char buffer[16];
             // This first call is the valid one; the second must be refused even though it names
             // the same buffer.
             pbmtoyz_encoder_set_buffer(e, buffer, sizeof buffer);
             return pbmtoyz_encoder_set_buffer(e, buffer, sizeof buffer);
         }},
        {"unknown layout",
         [](pbmtoyz_encoder* e) {
             char buffer[16];
             const pbmtoyz_dimensions d = {1, 1};
             pbmtoyz_encoder_set_buffer(e, buffer, sizeof buffer);
             pbmtoyz_encoder_write_header(e, &d);
             return pbmtoyz_encoder_write_row(e, "\x80", 7);
         }},
        {"negative dimension",
         [](pbmtoyz_encoder* e) {
             char buffer[16];
             const pbmtoyz_dimensions d = {-1, 1};
             pbmtoyz_encoder_set_buffer(e, buffer, sizeof buffer);
             return pbmtoyz_encoder_write_header(e, &d);
         }},
    };
    for (const auto& c : encoder_cases) {
        // Each case needs its own encoder, since an error sticks and would hide the status of the
        // next case.
        encoder_ptr encoder(pbmtoyz_encoder_new());
        EXPECT_EQ(c.misuse(encoder.get()), PBMTOYZ_ERROR_ARGUMENT) << c.name;
        EXPECT_STRNE(pbmtoyz_encoder_message(encoder.get()), "") << c.name;
    }
    encoder_ptr large(pbmtoyz_encoder_new());
    char buffer[16];
    // One row above the largest height. The header call itself must refuse it, before any row is
    // written.
    const pbmtoyz_dimensions too_tall = {1, 4096};
    pbmtoyz_encoder_set_buffer(large.get(), buffer, sizeof buffer);
    EXPECT_EQ(pbmtoyz_encoder_write_header(large.get(), &too_tall), PBMTOYZ_ERROR_TOO_LARGE);
    EXPECT_STREQ(pbmtoyz_encoder_message(large.get()), "height 4096 exceeds 4095, the largest a YZ bitmap can hold");
    decoder_ptr decoder(pbmtoyz_decoder_new());
    unsigned char out[1];
    // Neither an input has been set nor a header read, so there is no row to give.
    EXPECT_EQ(pbmtoyz_decoder_read_row(decoder.get(), out, PBMTOYZ_ROW_PACKED), PBMTOYZ_ERROR_ARGUMENT);
    // The dimensions are valid here, which leaves the null context as the reason for the refusal.
    EXPECT_EQ(pbmtoyz_encoder_write_header(nullptr, &dimensions), PBMTOYZ_ERROR_ARGUMENT);
    EXPECT_EQ(pbmtoyz_decoder_read_header(nullptr, nullptr), PBMTOYZ_ERROR_ARGUMENT);
    // Asking a null context for its message yields a fixed text and not a null pointer, so the
    // result can be printed as it is.
    EXPECT_STREQ(pbmtoyz_decoder_message(nullptr), "no context");
}

// Limits are set after the input and before the header, and it is the header call that enforces
// them, so a caller learns of an oversized image before allocating its rows. Decoder and PBM
// reader must agree in status and in wording.
TEST(Library, LimitsForUntrustedInput) {
    const std::string yz = expected_yz(300, 2, random_pixels(300, 2, 8));
    // A raw row of 300 pixels takes 38 bytes, 37.5 rounded up, so two rows are 76 bytes.
    const std::string pbm = "P4 300 2\n" + std::string(76, '\0');
    const struct {
        // These are the limits set, not the size of the image, which is 300 by 2 throughout. A
        // limit equal to the size is allowed; 299 is too narrow by one, and a height limit of 1
        // too low by one.
        int width;
        int height;
        int status;
        const char* message;
    } cases[] = {
        {300, 2, PBMTOYZ_OK, ""},
        {299, 100, PBMTOYZ_ERROR_LIMIT, "width 300 exceeds the limit of 299 set for this input"},
        {4095, 1, PBMTOYZ_ERROR_LIMIT, "height 2 exceeds the limit of 1 set for this input"},
    };
    for (const auto& c : cases) {
        decoder_ptr decoder(pbmtoyz_decoder_new());
        pbmtoyz_decoder_set_buffer(decoder.get(), yz.data(), yz.size());
        ASSERT_EQ(pbmtoyz_decoder_set_limits(decoder.get(), c.width, c.height), PBMTOYZ_OK);
        pbmtoyz_dimensions dimensions;
        EXPECT_EQ(pbmtoyz_decoder_read_header(decoder.get(), &dimensions), c.status);
        EXPECT_STREQ(pbmtoyz_decoder_message(decoder.get()), c.message);

        reader_ptr reader(pbmtoyz_pbm_reader_new());
        pbmtoyz_pbm_reader_set_buffer(reader.get(), pbm.data(), pbm.size());
        ASSERT_EQ(pbmtoyz_pbm_reader_set_limits(reader.get(), c.width, c.height), PBMTOYZ_OK);
        EXPECT_EQ(pbmtoyz_pbm_reader_read_header(reader.get(), &dimensions), c.status);
        EXPECT_STREQ(pbmtoyz_pbm_reader_message(reader.get()), c.message);
    }
    decoder_ptr decoder(pbmtoyz_decoder_new());
    // A negative limit is an error in the call itself and is refused there, not when the header is
    // read.
    EXPECT_EQ(pbmtoyz_decoder_set_limits(decoder.get(), -1, 5), PBMTOYZ_ERROR_ARGUMENT);
}

// Files and descriptors: what the decoder read past the bitmap goes back
// to the file when it is freed.
TEST(Library, FilesAndDescriptors) {
    const std::string pixels = random_pixels(64, 5, 9);
    const std::string yz = expected_yz(64, 5, pixels);
    FILE* file = platform_temporary_file();
    ASSERT_NE(file, nullptr);
    {
        // The encoder lives in a block of its own, so it is freed before the test writes to the
        // same file directly.
        encoder_ptr encoder(pbmtoyz_encoder_new());
        ASSERT_EQ(pbmtoyz_encoder_set_file(encoder.get(), file), PBMTOYZ_OK);
        const pbmtoyz_dimensions dimensions = {64, 5};
        const bytes rows = rows_in(64, 5, pixels, PBMTOYZ_ROW_BYTES);
        ASSERT_EQ(pbmtoyz_encoder_write_header(encoder.get(), &dimensions), PBMTOYZ_OK);
        // In the byte layout a row of 64 pixels is 64 bytes, hence the step of 64.
        for (int y = 0; y < 5; ++y) pbmtoyz_encoder_write_row(encoder.get(), rows.data() + 64 * y, PBMTOYZ_ROW_BYTES);
        ASSERT_EQ(pbmtoyz_encoder_finish(encoder.get()), PBMTOYZ_OK);
    }
    // Follows the bitmap without a gap: these are the bytes a decoder may read too far and has to
    // give back.
    std::fputs("rest", file);
    // The text must leave the stream's buffer, as the second pass reads through the descriptor,
    // which does not see that buffer.
    std::fflush(file);
    for (bool by_descriptor : {false, true}) {
        // Each pass starts at the bitmap again; the previous one left the file at its end.
        std::rewind(file);
        decoder_ptr decoder(pbmtoyz_decoder_new());
        ASSERT_EQ(by_descriptor ? pbmtoyz_decoder_set_fd(decoder.get(), fileno(file))
                                : pbmtoyz_decoder_set_file(decoder.get(), file),
                  PBMTOYZ_OK);
        pbmtoyz_dimensions dimensions;
        ASSERT_EQ(pbmtoyz_decoder_read_header(decoder.get(), &dimensions), PBMTOYZ_OK);
        // Packed, a row of 64 pixels is 8 bytes, and there are 5 rows.
        bytes rows(8 * 5);
        for (int y = 0; y < 5; ++y)
            ASSERT_EQ(pbmtoyz_decoder_read_row(decoder.get(), rows.data() + 8 * y, PBMTOYZ_ROW_PACKED), PBMTOYZ_OK);
        EXPECT_EQ(rows, rows_in(64, 5, pixels, PBMTOYZ_ROW_PACKED));
        // Freed before the file is read again, because this is the moment when the surplus bytes
        // go back.
        decoder.reset();
        // One byte more than is read, so that the text stays zero-terminated for the comparison.
        char rest[5] = {};
        // Read through the FILE in both passes, so after decoding by descriptor the position
        // shared with the stream has to be right as well.
        EXPECT_EQ(std::fread(rest, 1, 4, file), 4U) << (by_descriptor ? "descriptor" : "FILE");
        EXPECT_STREQ(rest, "rest");
    }
    std::fclose(file);
}

// A read callback that returns an error number has read nothing, whatever
// it stored in *got (pbmtoyz.h): EIO is a read error, EINTR is tried again,
// and the bytes it claimed are never taken. The claimed bytes are chosen
// so that taking them would be seen: a whole image after EIO, bytes of no
// image after EINTR.
struct claiming_input {
    int error;            // returned by the first call, which claims all of SIZE
    std::string claimed;  // what the first call puts in the buffer
    std::string input;    // what the later calls hand out
    size_t next = 0;
    int calls = 0;
    static int read(void* user, void* buffer, size_t size, size_t* got) {
        auto* self = static_cast<claiming_input*>(user);
        auto* out = static_cast<char*>(buffer);
        // Only the first call fails. It leaves next alone, so the second call hands out INPUT from
        // its first byte.
        if (self->calls++ == 0) {
            // Fills the whole buffer, with zeros after the claimed text, because the count stored
            // below claims every byte of it.
            for (size_t i = 0; i < size; ++i) out[i] = i < self->claimed.size() ? self->claimed[i] : '\0';
            *got = size;
            return self->error;
        }
        *got = self->input.copy(out, size, self->next);
        // copy takes no more than what is left and returns how much that was; at the end it is 0,
        // which tells the end of input.
        self->next += *got;
        return 0;
    }
};

TEST(Library, AFailedReadCallbackHasReadNothingWhateverItsCountSays) {
    const std::string yz = expected_yz(8, 2, "1010101001010101");
    const std::string pbm = as_raw_pbm(8, 2, "1010101001010101");
    // Each error is paired with the claim that would give it away. If the bytes were taken after
    // EIO, a valid image would be read and the status would be OK; if they were taken after EINTR,
    // the header would be refused as no image.
    const struct {
        const char* name;
        bool pbm;  // else YZ
        int error;
        std::string claimed;
        int status;
        const char* message;
    } cases[] = {
        {"yz, EIO", false, EIO, yz, PBMTOYZ_ERROR_READ, "read error in the header: Input/output error"},
        {"pbm, EIO", true, EIO, pbm, PBMTOYZ_ERROR_READ, "read error in the header: Input/output error"},
        {"yz, EINTR", false, EINTR, "not an image", PBMTOYZ_OK, ""},
        {"pbm, EINTR", true, EINTR, "not an image", PBMTOYZ_OK, ""},
    };
    for (const auto& c : cases) {
        // Gives the first three members; next and calls start at 0, so the failing first call
        // happens anew in each case.
        claiming_input in{c.error, c.claimed, c.pbm ? pbm : yz};
        pbmtoyz_dimensions dimensions = {-1, -1};
        int status = PBMTOYZ_OK;
        std::string message;
        if (c.pbm) {
            reader_ptr reader(pbmtoyz_pbm_reader_new());
            ASSERT_EQ(pbmtoyz_pbm_reader_set_callback(reader.get(), claiming_input::read, &in), PBMTOYZ_OK);
            status = pbmtoyz_pbm_reader_read_header(reader.get(), &dimensions);
            message = pbmtoyz_pbm_reader_message(reader.get());
        } else {
            decoder_ptr decoder(pbmtoyz_decoder_new());
            ASSERT_EQ(pbmtoyz_decoder_set_callback(decoder.get(), claiming_input::read, &in), PBMTOYZ_OK);
            status = pbmtoyz_decoder_read_header(decoder.get(), &dimensions);
            message = pbmtoyz_decoder_message(decoder.get());
        }
        EXPECT_EQ(status, c.status) << c.name << ": " << message;
        EXPECT_EQ(message, c.message) << c.name;
        // After EINTR the dimensions have to come from the real input. After EIO they are not
        // looked at.
        if (c.status == PBMTOYZ_OK) {
            EXPECT_EQ(dimensions.width, 8) << c.name;
            EXPECT_EQ(dimensions.height, 2) << c.name;
        }
    }
}

TEST(Library, EveryStatusHasItsOwnText) {
    std::set<std::string> texts;
    // Relies on the status values being consecutive, with PBMTOYZ_ERROR_BUFFER_FULL as the last. A
    // status added after it needs a new bound here and in the check for the first unknown value
    // below.
    for (int status = PBMTOYZ_OK; status <= PBMTOYZ_ERROR_BUFFER_FULL; ++status) {
        const std::string text = pbmtoyz_strerror(status);
        EXPECT_NE(text, "unknown error") << status;
        // insert reports false for a text already in the set, so two statuses sharing a text fail
        // here.
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
    EXPECT_STREQ(pbmtoyz_strerror(PBMTOYZ_ERROR_BUFFER_FULL + 1), "unknown error");
    EXPECT_STREQ(pbmtoyz_strerror(-1), "unknown error");
    EXPECT_STREQ(pbmtoyz_version(), PBMTOYZ_EXPECTED_VERSION);  // project(VERSION) in CMakeLists.txt
}

}  // namespace
