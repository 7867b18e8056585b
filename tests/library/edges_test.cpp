// SPDX-License-Identifier: MIT
// The C library at its edges: empty inputs, what an output holds after a
// failure, calls made from inside a callback, limits and images of no
// pixels, a callback that keeps answering EAGAIN, and the calls added in
// 1.1 for the whole-image functions' messages and a header's dimensions.
#include "pbmtoyz.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "library_contexts.hpp"
#include "platform.hpp"
#include "test_support.hpp"

namespace {

// What FILE holds, from its start.
std::string contents(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string held;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) held.append(buffer, got);
    return held;
}

// A null pointer with a size of 0 is an empty input, for every reader.
TEST(LibraryEdges, NoBytesAtAllIsAnEmptyInput) {
    pbmtoyz_dimensions dimensions = {-1, -1};
    EXPECT_EQ(pbmtoyz_decode(nullptr, 0, 10, 10, &dimensions, nullptr, 0, PBMTOYZ_ROW_PACKED), PBMTOYZ_ERROR_NOT_YZ);
    EXPECT_EQ(pbmtoyz_yz_dimensions(nullptr, 0, &dimensions), PBMTOYZ_ERROR_NOT_YZ);

    decoder_ptr decoder(pbmtoyz_decoder_new());
    ASSERT_EQ(pbmtoyz_decoder_set_buffer(decoder.get(), nullptr, 0), PBMTOYZ_OK);
    EXPECT_EQ(pbmtoyz_decoder_read_header(decoder.get(), &dimensions), PBMTOYZ_ERROR_NOT_YZ);
    EXPECT_STREQ(pbmtoyz_decoder_message(decoder.get()), "not a YZ bitmap: the file is empty");

    reader_ptr reader(pbmtoyz_pbm_reader_new());
    ASSERT_EQ(pbmtoyz_pbm_reader_set_buffer(reader.get(), nullptr, 0), PBMTOYZ_OK);
    EXPECT_EQ(pbmtoyz_pbm_reader_read_header(reader.get(), &dimensions), PBMTOYZ_ERROR_NOT_PBM);
    EXPECT_STREQ(pbmtoyz_pbm_reader_message(reader.get()), "not a PBM image: the file is empty");
}

// The whole-image calls and pbmtoyz_convert state the bitmap's true size
// when the caller's buffer is too small: 10 x 3 takes 8 + 3 x 2 bytes. (The
// conversion hands over a raw image's rows all at once, after the header.)
TEST(LibraryEdges, AFullBufferIsReportedWithTheBitmapsSize) {
    const std::string pbm = as_raw_pbm(10, 3, random_pixels(10, 3, 1));
    unsigned char yz[12];
    encoder_ptr encoder(pbmtoyz_encoder_new());
    reader_ptr reader(pbmtoyz_pbm_reader_new());
    ASSERT_EQ(pbmtoyz_encoder_set_buffer(encoder.get(), yz, sizeof yz), PBMTOYZ_OK);
    ASSERT_EQ(pbmtoyz_pbm_reader_set_buffer(reader.get(), pbm.data(), pbm.size()), PBMTOYZ_OK);
    EXPECT_EQ(pbmtoyz_convert(reader.get(), encoder.get()), PBMTOYZ_ERROR_BUFFER_FULL);
    EXPECT_STREQ(pbmtoyz_convert_message(reader.get(), encoder.get()),
                 "the output buffer is full after 8 bytes of a 14-byte bitmap");

    const pbmtoyz_dimensions dimensions = {10, 3};
    const std::vector<unsigned char> pixels(30, 1);
    size_t size = 0;
    char message[100];
    EXPECT_EQ(pbmtoyz_encode_with_message(&dimensions, pixels.data(), PBMTOYZ_ROW_BYTES, yz, sizeof yz, &size,
                                          message, sizeof message),
              PBMTOYZ_ERROR_BUFFER_FULL);
    EXPECT_STREQ(message, "the output buffer is full after 12 bytes of a 14-byte bitmap");
    // A message cut to the room it is given, with its terminating null.
    char short_message[8];
    EXPECT_EQ(pbmtoyz_encode_with_message(&dimensions, pixels.data(), PBMTOYZ_ROW_BYTES, yz, sizeof yz, &size,
                                          short_message, sizeof short_message),
              PBMTOYZ_ERROR_BUFFER_FULL);
    EXPECT_STREQ(short_message, "the out");
}

// After a failure, the header and the rows written reach a descriptor, as
// they reach a FILE: when the encoder finishes short, when the converted
// image is cut, and when an unfinished encoder is freed.
TEST(LibraryEdges, AFailureLeavesTheHeaderAndTheWholeRowsInADescriptor) {
    const std::string pixels = random_pixels(16, 5, 3);
    const std::string yz = expected_yz(16, 5, pixels);
    const std::string three_rows = yz.substr(0, 8 + 3 * 2);
    const pbmtoyz_dimensions dimensions = {16, 5};
    for (const bool by_descriptor : {false, true}) {
        SCOPED_TRACE(by_descriptor ? "descriptor" : "FILE");
        for (const bool freed_unfinished : {false, true}) {
            FILE* file = platform_temporary_file();
            ASSERT_NE(file, nullptr);
            encoder_ptr encoder(pbmtoyz_encoder_new());
            ASSERT_EQ(by_descriptor ? pbmtoyz_encoder_set_fd(encoder.get(), fileno(file))
                                    : pbmtoyz_encoder_set_file(encoder.get(), file),
                      PBMTOYZ_OK);
            ASSERT_EQ(pbmtoyz_encoder_write_header(encoder.get(), &dimensions), PBMTOYZ_OK);
            for (int y = 0; y < 3; ++y)
                ASSERT_EQ(pbmtoyz_encoder_write_row(encoder.get(), yz.data() + 8 + 2 * y, PBMTOYZ_ROW_PACKED),
                          PBMTOYZ_OK);
            EXPECT_EQ(pbmtoyz_encoder_size(encoder.get()), three_rows.size());
            if (freed_unfinished)
                encoder.reset();
            else
                EXPECT_EQ(pbmtoyz_encoder_finish(encoder.get()), PBMTOYZ_ERROR_ROWS_MISSING);
            EXPECT_EQ(contents(file), three_rows) << (freed_unfinished ? "freed unfinished" : "finished short");
            std::fclose(file);
        }

        FILE* file = platform_temporary_file();
        ASSERT_NE(file, nullptr);
        // "P4\n16 5\n", three rows and a byte.
        const std::string cut = as_raw_pbm(16, 5, pixels).substr(0, 8 + 3 * 2 + 1);
        encoder_ptr encoder(pbmtoyz_encoder_new());
        reader_ptr reader(pbmtoyz_pbm_reader_new());
        ASSERT_EQ(by_descriptor ? pbmtoyz_encoder_set_fd(encoder.get(), fileno(file))
                                : pbmtoyz_encoder_set_file(encoder.get(), file),
                  PBMTOYZ_OK);
        ASSERT_EQ(pbmtoyz_pbm_reader_set_buffer(reader.get(), cut.data(), cut.size()), PBMTOYZ_OK);
        EXPECT_EQ(pbmtoyz_convert(reader.get(), encoder.get()), PBMTOYZ_ERROR_TRUNCATED);
        EXPECT_STREQ(pbmtoyz_convert_message(reader.get(), encoder.get()), "premature end of file in row 4 of 5");
        EXPECT_EQ(contents(file), three_rows) << "converted from a cut image";
        std::fclose(file);
    }
}

// A call on a context from inside one of its own callbacks fails the
// context, and the call that runs then returns that failure: it never
// reports a success it did not have.
struct calls_back_in {
    pbmtoyz_decoder* decoder = nullptr;
    std::string input;
    size_t next = 0;
    int inner_status = -1;
    static int read(void* user, void* buffer, size_t size, size_t* got) {
        auto* self = static_cast<calls_back_in*>(user);
        unsigned char row[2];
        if (self->inner_status < 0) {
            self->inner_status = pbmtoyz_decoder_read_row(self->decoder, row, PBMTOYZ_ROW_PACKED);
            // Freed from inside, it stays for the caller's own free.
            pbmtoyz_decoder_free(self->decoder);
        }
        *got = std::min(size, self->input.size() - self->next);
        self->input.copy(static_cast<char*>(buffer), *got, self->next);
        self->next += *got;
        return 0;
    }
};

struct finishes_from_inside {
    pbmtoyz_encoder* encoder = nullptr;
    int inner_status = -1;
    static int write(void* user, const void*, size_t) {
        auto* self = static_cast<finishes_from_inside*>(user);
        if (self->inner_status < 0) self->inner_status = pbmtoyz_encoder_finish(self->encoder);
        return 0;
    }
};

TEST(LibraryEdges, ACallFromInsideACallbackFailsTheContextAndTheCallThatRuns) {
    decoder_ptr decoder(pbmtoyz_decoder_new());
    calls_back_in in;
    in.decoder = decoder.get();
    in.input = expected_yz(16, 2, random_pixels(16, 2, 5));
    ASSERT_EQ(pbmtoyz_decoder_set_callback(decoder.get(), calls_back_in::read, &in), PBMTOYZ_OK);
    pbmtoyz_dimensions dimensions = {0, 0};
    EXPECT_EQ(pbmtoyz_decoder_read_header(decoder.get(), &dimensions), PBMTOYZ_ERROR_ARGUMENT);
    EXPECT_EQ(in.inner_status, PBMTOYZ_ERROR_ARGUMENT);
    EXPECT_STREQ(pbmtoyz_decoder_message(decoder.get()), "a call on the context from inside one of its calls");

    encoder_ptr encoder(pbmtoyz_encoder_new());
    finishes_from_inside out;
    out.encoder = encoder.get();
    ASSERT_EQ(pbmtoyz_encoder_set_callback(encoder.get(), finishes_from_inside::write, &out), PBMTOYZ_OK);
    const pbmtoyz_dimensions one_row = {8, 1};
    EXPECT_EQ(pbmtoyz_encoder_write_header(encoder.get(), &one_row), PBMTOYZ_ERROR_ARGUMENT);
    EXPECT_EQ(out.inner_status, PBMTOYZ_ERROR_ARGUMENT);
    // Failed, it stays failed.
    const unsigned char row = 0xFF;
    EXPECT_EQ(pbmtoyz_encoder_write_row(encoder.get(), &row, PBMTOYZ_ROW_PACKED), PBMTOYZ_ERROR_ARGUMENT);
}

TEST(LibraryEdges, LimitsPastAHeadersRangeAndImagesOfNoPixels) {
    decoder_ptr decoder(pbmtoyz_decoder_new());
    EXPECT_EQ(pbmtoyz_decoder_set_limits(decoder.get(), 5000, 5000), PBMTOYZ_ERROR_ARGUMENT);
    decoder_ptr most(pbmtoyz_decoder_new());
    EXPECT_EQ(pbmtoyz_decoder_set_limits(most.get(), PBMTOYZ_MAX_DIMENSION, 0), PBMTOYZ_OK);

    // 0 x 0, and 0 wide: null pixels both ways.
    for (const pbmtoyz_dimensions empty : {pbmtoyz_dimensions{0, 0}, pbmtoyz_dimensions{0, 3}}) {
        unsigned char yz[8];
        size_t size = 0;
        EXPECT_EQ(pbmtoyz_encode(&empty, nullptr, PBMTOYZ_ROW_BYTES, yz, sizeof yz, &size), PBMTOYZ_OK);
        EXPECT_EQ(size, 8U);
        pbmtoyz_dimensions decoded = {-1, -1};
        EXPECT_EQ(pbmtoyz_decode(yz, size, 10, 10, &decoded, nullptr, 0, PBMTOYZ_ROW_BYTES), PBMTOYZ_OK);
        EXPECT_EQ(decoded.width, empty.width);
        EXPECT_EQ(decoded.height, empty.height);
    }
    const pbmtoyz_dimensions one = {1, 1};
    unsigned char yz[9];
    size_t size = 0;
    EXPECT_EQ(pbmtoyz_encode(&one, nullptr, PBMTOYZ_ROW_BYTES, yz, sizeof yz, &size), PBMTOYZ_ERROR_ARGUMENT);
}

// A read callback that answers EAGAIN is asked again, but after a few
// tries at once only after pauses: 60 answers of EAGAIN take tens of
// milliseconds, not a busy loop.
struct busy_input {
    std::string input;
    size_t next = 0;
    int refusals_left = 60;
    static int read(void* user, void* buffer, size_t size, size_t* got) {
        auto* self = static_cast<busy_input*>(user);
        if (self->refusals_left > 0) {
            --self->refusals_left;
            return EAGAIN;
        }
        *got = std::min(size, self->input.size() - self->next);
        self->input.copy(static_cast<char*>(buffer), *got, self->next);
        self->next += *got;
        return 0;
    }
};

TEST(LibraryEdges, ACallbackThatKeepsAnsweringEagainIsAskedAfterPauses) {
    busy_input in;
    in.input = expected_yz(8, 1, "10110001");
    decoder_ptr decoder(pbmtoyz_decoder_new());
    ASSERT_EQ(pbmtoyz_decoder_set_callback(decoder.get(), busy_input::read, &in), PBMTOYZ_OK);
    pbmtoyz_dimensions dimensions = {0, 0};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pbmtoyz_decoder_read_header(decoder.get(), &dimensions), PBMTOYZ_OK);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(in.refusals_left, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(30));
    unsigned char row = 0;
    EXPECT_EQ(pbmtoyz_decoder_read_row(decoder.get(), &row, PBMTOYZ_ROW_PACKED), PBMTOYZ_OK);
    EXPECT_EQ(row, 0xB1);
}

// Bytes of dimensions not known beforehand: the header's first, then the
// pixels, in two calls; and a failure's message from the whole-image call.
TEST(LibraryEdges, DecodingInTwoCallsAndTheMessageOfAFailure) {
    const std::string pixels = random_pixels(20, 4, 8);
    const std::string yz = expected_yz(20, 4, pixels);
    pbmtoyz_dimensions dimensions = {0, 0};
    ASSERT_EQ(pbmtoyz_yz_dimensions(yz.data(), 8, &dimensions), PBMTOYZ_OK);
    EXPECT_EQ(dimensions.width, 20);
    EXPECT_EQ(dimensions.height, 4);
    std::vector<unsigned char> rows(pbmtoyz_row_size(dimensions.width, PBMTOYZ_ROW_BYTES) *
                                    static_cast<size_t>(dimensions.height));
    char message[100] = "unchanged";
    ASSERT_EQ(pbmtoyz_decode_with_message(yz.data(), yz.size(), PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION,
                                          &dimensions, rows.data(), rows.size(), PBMTOYZ_ROW_BYTES, message,
                                          sizeof message),
              PBMTOYZ_OK);
    EXPECT_STREQ(message, "");
    std::string decoded;
    for (const unsigned char pixel : rows) decoded += static_cast<char>('0' + pixel);
    EXPECT_EQ(decoded, pixels);

    struct header_case {
        const char* name;
        std::string bytes;
        int status;
    } cases[] = {
        {"five bytes", yz.substr(0, 5), PBMTOYZ_ERROR_TRUNCATED},
        {"not a bitmap", "P4\n1 1\n\x80", PBMTOYZ_ERROR_NOT_YZ},
        {"a bad digit", "yz\x7F\x20\x20\x21! ", PBMTOYZ_ERROR_BAD_YZ},
    };
    for (const header_case& c : cases)
        EXPECT_EQ(pbmtoyz_yz_dimensions(c.bytes.data(), c.bytes.size(), &dimensions), c.status) << c.name;
    EXPECT_EQ(pbmtoyz_yz_dimensions(yz.data(), yz.size(), nullptr), PBMTOYZ_ERROR_ARGUMENT);

    EXPECT_EQ(pbmtoyz_decode_with_message(yz.data(), yz.size() - 1, PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION,
                                          &dimensions, rows.data(), rows.size(), PBMTOYZ_ROW_BYTES, message,
                                          sizeof message),
              PBMTOYZ_ERROR_TRUNCATED);
    EXPECT_STREQ(message, "premature end of file in row 4 of 4");
    EXPECT_EQ(pbmtoyz_decode_with_message(yz.data(), yz.size(), PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION,
                                          &dimensions, rows.data(), rows.size() - 1, PBMTOYZ_ROW_BYTES, message,
                                          sizeof message),
              PBMTOYZ_ERROR_BUFFER_FULL);
    EXPECT_STREQ(message, "the pixel buffer holds 79 bytes of the 80 the image takes");
}

#if !defined(_WIN32)
// A FILE over a non-blocking pipe whose reader is slower than the encoder:
// the bitmap arrives whole, as it does through the descriptor itself.
TEST(LibraryEdges, ANonBlockingFileOutputWaitsForASlowReader) {
    const std::string pixels = random_pixels(4000, 200, 6);
    const std::string yz = expected_yz(4000, 200, pixels);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(fcntl(pipe_ends[1], F_SETFL, fcntl(pipe_ends[1], F_GETFL) | O_NONBLOCK), 0);
    std::string arrived;
    std::thread reader([&] {
        char buffer[4096];
        for (long got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
            arrived.append(buffer, static_cast<size_t>(got));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    FILE* file = fdopen(pipe_ends[1], "wb");
    ASSERT_NE(file, nullptr);
    encoder_ptr encoder(pbmtoyz_encoder_new());
    ASSERT_EQ(pbmtoyz_encoder_set_file(encoder.get(), file), PBMTOYZ_OK);
    const pbmtoyz_dimensions dimensions = {4000, 200};
    ASSERT_EQ(pbmtoyz_encoder_write_header(encoder.get(), &dimensions), PBMTOYZ_OK);
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(pbmtoyz_encoder_write_row(encoder.get(), yz.data() + 8 + 500 * y, PBMTOYZ_ROW_PACKED), PBMTOYZ_OK)
            << pbmtoyz_encoder_message(encoder.get());
    EXPECT_EQ(pbmtoyz_encoder_finish(encoder.get()), PBMTOYZ_OK) << pbmtoyz_encoder_message(encoder.get());
    encoder.reset();
    std::fclose(file);
    reader.join();
    close(pipe_ends[0]);
    EXPECT_EQ(arrived.size(), yz.size());
    EXPECT_TRUE(arrived == yz);
}
#endif

}  // namespace
