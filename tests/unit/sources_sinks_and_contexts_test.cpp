// SPDX-License-Identifier: MIT
// The core's contexts on their own, over memory and over sources and sinks
// that misbehave: two conversions at once, reads interrupted, delayed and
// failing, and writes that fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "byte_io.hpp"
#include "convert.hpp"
#include "platform.hpp"
#include "test_support.hpp"
#include "yz_format.hpp"

namespace {

// A source that plays a script: each step hands over its bytes (over as many
// reads as the reader's buffer takes), or fails once with its error number.
class scripted_source final : public byte_source {
public:
    struct step {
        std::string bytes;
        int error = 0;
    };

    explicit scripted_source(std::vector<step> steps) : steps_(std::move(steps)) {}

    long read(unsigned char* buffer, std::size_t size, int* error) override {
        while (step_ < steps_.size() && steps_[step_].error == 0 && steps_[step_].bytes.empty()) ++step_;
        if (step_ == steps_.size()) return 0;
        const step& current = steps_[step_];
        if (current.error != 0) {
            ++step_;
            *error = current.error;
            return -1;
        }
        const std::size_t count = std::min(size, current.bytes.size() - taken_);
        current.bytes.copy(reinterpret_cast<char*>(buffer), count, taken_);
        taken_ += count;
        if (taken_ == current.bytes.size()) {
            ++step_;
            taken_ = 0;
        }
        return static_cast<long>(count);
    }

    void wait_readable() override { ++waits; }

    int waits = 0;

private:
    std::vector<step> steps_;
    std::size_t step_ = 0;
    std::size_t taken_ = 0;
};

// A sink that takes LIMIT bytes and then fails with ENOSPC, as a full disk.
class filling_sink final : public byte_sink {
public:
    explicit filling_sink(std::size_t limit) : limit_(limit) {}

    bool write(const unsigned char* bytes, std::size_t count, int* error) override {
        ++writes;
        if (taken.size() + count > limit_) {
            *error = ENOSPC;
            return false;
        }
        taken.append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }

    std::string taken;
    int writes = 0;

private:
    std::size_t limit_;
};

struct outcome {
    bool succeeded = false;
    std::string output;
    core_failure failure;
};

outcome pbm_to_yz_from(byte_source& source) {
    pbm_decoder decoder(source);
    memory_sink sink;
    yz_encoder encoder(sink);
    outcome result;
    result.succeeded = pbm_to_yz(decoder, encoder, &result.failure);
    result.output = sink.bytes();
    return result;
}

outcome yz_to_pbm_from(byte_source& source, bool plain = false) {
    yz_decoder decoder(source);
    memory_sink sink;
    outcome result;
    result.succeeded = yz_to_pbm(decoder, sink, plain, &result.failure);
    result.output = sink.bytes();
    return result;
}

// Two images, each larger than the read buffer, read and written a row at a
// time in turn: each gives the bytes that it gives alone.
TEST(Contexts, TwoConversionsAtOnceGiveWhatEachGivesAlone) {
    const std::string pixels[2] = {random_pixels(1000, 300, 1), random_pixels(333, 120, 2)};
    const std::string inputs[2] = {as_raw_pbm(1000, 300, pixels[0], 0xFF), as_plain_pbm(333, 120, pixels[1])};
    const std::string expected[2] = {expected_yz(1000, 300, pixels[0]), expected_yz(333, 120, pixels[1])};
    for (int i = 0; i < 2; ++i) {
        memory_source alone(inputs[i]);
        EXPECT_EQ(pbm_to_yz_from(alone).output, expected[i]);
    }

    memory_source sources[2] = {memory_source(inputs[0]), memory_source(inputs[1])};
    pbm_decoder decoders[2] = {pbm_decoder(sources[0]), pbm_decoder(sources[1])};
    memory_sink sinks[2];
    yz_encoder encoders[2] = {yz_encoder(sinks[0]), yz_encoder(sinks[1])};
    pbm_header headers[2];
    std::vector<unsigned char> rows[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(decoders[i].read_header(&headers[i]));
        ASSERT_TRUE(encoders[i].write_header(headers[i].height, headers[i].width));
        rows[i].resize(static_cast<std::size_t>(packed_row_bytes(headers[i].width)));
    }
    for (int y = 0; y < 300; ++y) {
        for (int i = 0; i < 2; ++i) {
            if (y >= headers[i].height) continue;
            ASSERT_TRUE(decoders[i].read_row(rows[i].data()));
            ASSERT_TRUE(encoders[i].write_rows(rows[i].data(), static_cast<int>(rows[i].size())));
        }
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(sinks[i].bytes(), expected[i]) << "image " << i;

    // And back, both decoders at once.
    memory_source yz_sources[2] = {memory_source(expected[0]), memory_source(expected[1])};
    yz_decoder yz_decoders[2] = {yz_decoder(yz_sources[0]), yz_decoder(yz_sources[1])};
    yz_dimensions dimensions[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(yz_decoders[i].read_header(&dimensions[i]));
    for (int y = 0; y < 300; ++y) {
        for (int i = 0; i < 2; ++i) {
            if (y >= dimensions[i].height) continue;
            ASSERT_TRUE(yz_decoders[i].read_row(rows[i].data()));
            const std::size_t at = yz_header_size + static_cast<std::size_t>(y) * rows[i].size();
            ASSERT_EQ(std::string(rows[i].begin(), rows[i].end()), expected[i].substr(at, rows[i].size()));
        }
    }
}

// INPUT in pieces of PIECE bytes, each after an EINTR and an EAGAIN.
std::vector<scripted_source::step> interrupted(const std::string& input, std::size_t piece) {
    std::vector<scripted_source::step> steps;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        steps.push_back({"", EINTR});
        steps.push_back({"", EAGAIN});
        steps.push_back({input.substr(at, piece)});
    }
    return steps;
}

TEST(Sources, SignalsAndEmptyNonBlockingReadsOnlyDelayTheInput) {
    const std::string pixels = random_pixels(70, 40, 3);
    // Each image ends at its last pixel, so that the decoder reads every piece.
    std::string plain = as_plain_pbm(70, 40, pixels);
    plain.pop_back();
    const std::string images[] = {as_raw_pbm(70, 40, pixels), plain};
    for (const std::string& image : images) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            scripted_source source(interrupted(image, piece));
            const outcome result = pbm_to_yz_from(source);
            EXPECT_TRUE(result.succeeded) << result.failure.message;
            EXPECT_EQ(result.output, expected_yz(70, 40, pixels)) << "pieces of " << piece;
            EXPECT_EQ(source.waits, static_cast<int>((image.size() + piece - 1) / piece)) << "one wait a piece";
        }
    }
    const std::string yz = expected_yz(70, 40, pixels);
    scripted_source source(interrupted(yz, 5));
    const outcome result = yz_to_pbm_from(source);
    EXPECT_TRUE(result.succeeded) << result.failure.message;
    EXPECT_EQ(result.output, as_raw_pbm(70, 40, pixels));
    EXPECT_EQ(source.waits, static_cast<int>((yz.size() + 4) / 5));
}

TEST(Sources, AFailedReadIsReportedWhereItHappened) {
    const struct {
        const char* name;
        bool pbm;  // else YZ
        std::string before;  // what the source gives before it fails with EIO
        const char* message;
        std::string output;  // what went out before the failure
    } cases[] = {
        {"pbm, first read", true, "", "read error in the header: Input/output error", ""},
        {"pbm, in the magic", true, "P", "read error in the header: Input/output error", ""},
        {"pbm, in the height", true, "P4 8 3", "read error in the header: Input/output error", ""},
        {"pbm, after the header", true, "P4\n#c\n8 3\n", "read error in row 1 of 3: Input/output error", "yz ( #! "},
        {"pbm, in row 2", true, "P4 8 3\n\xAA", "read error in row 2 of 3: Input/output error", "yz ( #! \xAA"},
        {"plain pbm, in a comment", true, "P1 2 2 10\n#", "read error in row 2 of 2: Input/output error",
         "yz \" \"! \x80"},
        {"yz, first read", false, "", "read error in the header: Input/output error", ""},
        {"yz, in the header", false, "yz (", "read error in the header: Input/output error", ""},
        {"yz, in row 2", false, "yz ( #! \xAA", "read error in row 2 of 3: Input/output error", "P4\n8 3\n\xAA"},
    };
    for (const auto& c : cases) {
        scripted_source source({{c.before}, {"", EIO}, {"never read"}});
        const outcome result = c.pbm ? pbm_to_yz_from(source) : yz_to_pbm_from(source);
        EXPECT_FALSE(result.succeeded) << c.name;
        EXPECT_EQ(result.failure.error, core_error::read_failed) << c.name;
        EXPECT_EQ(result.failure.system_error, EIO) << c.name;
        EXPECT_EQ(result.failure.message, c.message) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
}

TEST(Sinks, AFailedWriteStopsTheConversionAndSticks) {
    const std::string pixels = random_pixels(16, 5, 4);
    const std::string expected = expected_yz(16, 5, pixels);
    // Plain rows leave one at a time; raw rows as many as lie in the
    // decoder's buffer, here all five in one write. Either way what went out
    // is the header and whole rows.
    const struct {
        const char* name;
        std::string image;
        std::size_t rows_out;
    } cases[] = {
        {"plain", as_plain_pbm(16, 5, pixels), 2},
        {"raw", as_raw_pbm(16, 5, pixels), 0},
    };
    for (const auto& c : cases) {
        memory_source source(c.image);
        pbm_decoder decoder(source);
        filling_sink sink(yz_header_size + 2 * 2 + 1);  // room for the header, two rows and a byte
        yz_encoder encoder(sink);
        core_failure failure;
        EXPECT_FALSE(pbm_to_yz(decoder, encoder, &failure)) << c.name;
        EXPECT_EQ(failure.error, core_error::write_failed) << c.name;
        EXPECT_EQ(failure.system_error, ENOSPC) << c.name;
        EXPECT_EQ(failure.message, "write error: No space left on device") << c.name;
        EXPECT_EQ(sink.taken, expected.substr(0, yz_header_size + 2 * c.rows_out)) << c.name;
        // Nothing more is tried: later calls give the same failure.
        const int writes = sink.writes;
        const unsigned char row[2] = {0xFF, 0xFF};
        EXPECT_FALSE(encoder.write_rows(row, 2)) << c.name;
        EXPECT_FALSE(encoder.write_header(1, 16)) << c.name;
        EXPECT_EQ(encoder.failure().message, failure.message) << c.name;
        EXPECT_EQ(sink.writes, writes) << c.name;
    }
}

// A stream sink writes large blocks past the stream's buffer, straight to
// its descriptor, and small ones through it: the bytes stay in order.
TEST(Sinks, AStreamKeepsTheOrderOfSmallWritesAndLargeBlocks) {
    FILE* stream = platform_temporary_file();
    ASSERT_NE(stream, nullptr);
    stream_sink sink(stream);
    std::string expected;
    const std::size_t sizes[] = {8, 3, stream_sink::direct_size, 1, 100, 3 * stream_sink::direct_size + 7, 2};
    int error = 0;
    for (std::size_t i = 0; i < sizeof sizes / sizeof *sizes; ++i) {
        const std::string block(sizes[i], static_cast<char>('a' + i));
        ASSERT_TRUE(sink.write(reinterpret_cast<const unsigned char*>(block.data()), block.size(), &error));
        expected += block;
    }
    ASSERT_EQ(std::fflush(stream), 0);
    std::rewind(stream);
    std::string written(expected.size() + 1, '\0');
    written.resize(std::fread(&written[0], 1, written.size(), stream));
    std::fclose(stream);
    EXPECT_EQ(written, expected);
}

TEST(Decoders, AFailureSticks) {
    const std::string bad_raster = "P1 2 2\n1 x\n0 1";
    memory_source pbm_source(bad_raster);
    pbm_decoder pbm(pbm_source);
    pbm_header header;
    unsigned char row[1];
    ASSERT_TRUE(pbm.read_header(&header));
    EXPECT_FALSE(pbm.read_row(row));
    EXPECT_FALSE(pbm.read_row(row));
    EXPECT_EQ(pbm.failure().error, core_error::bad_pbm);
    EXPECT_EQ(pbm.failure().message, "'x' in row 1 of 2 where 0 or 1 should be");

    const std::string short_body = "yz ( !! ";
    memory_source yz_source(short_body);
    yz_decoder yz(yz_source);
    yz_dimensions dimensions;
    ASSERT_TRUE(yz.read_header(&dimensions));
    EXPECT_FALSE(yz.read_row(row));
    EXPECT_FALSE(yz.read_row(row));
    EXPECT_EQ(yz.failure().error, core_error::truncated);
    EXPECT_EQ(yz.failure().message, "premature end of file in row 1 of 1");
}

// Raw rows come whole from the decoder's buffer, pad bits cleared, however
// the rows and the reads fall against its end; the reads stop at the
// image's end, and a cut image fails at the row it cuts.
TEST(Decoders, RawRowsLieWholeInTheBuffer) {
    const std::string rest = "P4 1 1\n";
    for (int width : {1, 7, 8, 9, 100, 511, 4089, 4095}) {
        const int row_bytes = (width + 7) / 8;
        const int height = 3 * static_cast<int>(read_buffer::whole_capacity) / row_bytes + 5;
        const std::string pixels = random_pixels(width, height, static_cast<unsigned>(width));
        const std::string image = as_raw_pbm(width, height, pixels, 0xFF);
        const std::string body = expected_yz(width, height, pixels).substr(yz_header_size);
        const std::string input = image + rest;
        const std::string cut = image.substr(0, image.size() - static_cast<std::size_t>(row_bytes) - 1);
        for (std::size_t piece : {input.size(), std::size_t{1000}, std::size_t{read_buffer::whole_capacity - 1}}) {
            for (bool whole : {true, false}) {
                SCOPED_TRACE("width " + std::to_string(width) + ", pieces of " + std::to_string(piece) +
                             (whole ? "" : ", cut"));
                const std::string& given = whole ? input : cut;
                std::vector<scripted_source::step> steps;
                for (std::size_t at = 0; at < given.size(); at += piece) steps.push_back({given.substr(at, piece)});
                scripted_source source(steps);
                pbm_decoder decoder(source);
                pbm_header header;
                ASSERT_TRUE(decoder.read_header(&header));
                std::string rows_out;
                int rows = 0;
                const unsigned char* first = nullptr;
                int count = 0;
                while (rows < height && decoder.read_raw_rows(&first, &count)) {
                    ASSERT_GE(count, 1);
                    rows += count;
                    rows_out.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(count * row_bytes));
                }
                if (whole) {
                    EXPECT_EQ(rows, height);
                    EXPECT_TRUE(rows_out == body) << "the rows differ";
                    // Past the first read, nothing after the image was read.
                    std::string after;
                    unsigned char byte = 0;
                    int error = 0;
                    while (source.read(&byte, 1, &error) == 1) after += static_cast<char>(byte);
                    EXPECT_EQ(after, rest);
                } else {
                    EXPECT_EQ(rows, height - 2);
                    EXPECT_TRUE(rows_out == body.substr(0, rows_out.size())) << "the rows differ";
                    EXPECT_EQ(decoder.failure().message, "premature end of file in row " + std::to_string(height - 1) +
                                                             " of " + std::to_string(height));
                }
            }
        }
    }
    // Raw rows of a plain image are a misuse.
    const std::string plain = "P1 1 1 1";
    memory_source plain_source(plain);
    pbm_decoder plain_decoder(plain_source);
    pbm_header plain_header;
    ASSERT_TRUE(plain_decoder.read_header(&plain_header));
    const unsigned char* first = nullptr;
    int count = 0;
    EXPECT_FALSE(plain_decoder.read_raw_rows(&first, &count));
    EXPECT_EQ(plain_decoder.failure().error, core_error::misuse);
}

// The YZ decoder's rows from its buffer: whole, pad bits cleared where they
// lie, at most as many as asked for, however the reads fall; a cut image
// fails at the row it cuts and is taken up to its end, as read_row takes it.
TEST(Decoders, YzRawRowsLieWholeInTheBuffer) {
    const std::string rest = "after";
    for (int width : {1, 7, 8, 9, 511, 4095}) {
        const int row_bytes = (width + 7) / 8;
        // Three buffers and more where the header can say so.
        const int height =
            std::min(yz_max_dimension, 3 * static_cast<int>(read_buffer::whole_capacity) / row_bytes + 5);
        const std::string pixels = random_pixels(width, height, static_cast<unsigned>(width));
        const std::string clear = expected_yz(width, height, pixels);
        std::string image = clear;
        if (width % 8 != 0)
            for (int y = 0; y < height; ++y)
                image[yz_header_size + static_cast<std::size_t>((y + 1) * row_bytes - 1)] |=
                    static_cast<char>(~packed_row_last_pixels(width));
        const std::string body = clear.substr(yz_header_size);
        const std::string cut = image.substr(0, image.size() - static_cast<std::size_t>(row_bytes) - 1);
        for (std::size_t piece : {image.size() + rest.size(), std::size_t{1000}}) {
            for (int most : {1, height}) {
                for (bool whole : {true, false}) {
                    SCOPED_TRACE("width " + std::to_string(width) + ", pieces of " + std::to_string(piece) +
                                 ", at most " + std::to_string(most) + (whole ? "" : ", cut"));
                    const std::string given = whole ? image + rest : cut;
                    std::vector<scripted_source::step> steps;
                    for (std::size_t at = 0; at < given.size(); at += piece) steps.push_back({given.substr(at, piece)});
                    scripted_source source(steps);
                    yz_decoder decoder(source);
                    yz_dimensions dimensions;
                    ASSERT_TRUE(decoder.read_header(&dimensions));
                    std::string rows_out;
                    int rows = 0;
                    const unsigned char* first = nullptr;
                    int count = 0;
                    while (rows < height && decoder.read_raw_rows(&first, &count, most)) {
                        ASSERT_GE(count, 1);
                        ASSERT_LE(count, most);
                        rows += count;
                        rows_out.append(reinterpret_cast<const char*>(first),
                                        static_cast<std::size_t>(count * row_bytes));
                    }
                    decoder.return_read_ahead();
                    std::string after;
                    unsigned char byte = 0;
                    int error = 0;
                    while (source.read(&byte, 1, &error) == 1) after += static_cast<char>(byte);
                    if (whole) {
                        EXPECT_EQ(decoder.failure().message, "");
                        EXPECT_EQ(rows, height);
                        EXPECT_TRUE(rows_out == body) << "the rows differ";
                        // Past the first read, which may take all of a small
                        // image and more, nothing after the image was read.
                        if (image.size() > read_buffer::capacity) {
                            EXPECT_TRUE(after == rest) << after.size() << " bytes after the rows";
                        }
                    } else {
                        EXPECT_EQ(rows, height - 2);
                        EXPECT_TRUE(rows_out == body.substr(0, rows_out.size())) << "the rows differ";
                        EXPECT_EQ(decoder.failure().message, "premature end of file in row " +
                                                                 std::to_string(height - 1) + " of " +
                                                                 std::to_string(height));
                        EXPECT_EQ(after, "");
                    }
                }
            }
        }
        // A source that takes back what was read ahead gets none of the cut
        // row back: the next reader starts past it, as after read_row.
        memory_source cut_source(cut);
        yz_decoder cut_decoder(cut_source);
        yz_dimensions dimensions;
        ASSERT_TRUE(cut_decoder.read_header(&dimensions));
        const unsigned char* first = nullptr;
        int count = 0;
        while (cut_decoder.read_raw_rows(&first, &count, height)) {
        }
        cut_decoder.return_read_ahead();
        unsigned char byte = 0;
        int error = 0;
        EXPECT_EQ(cut_source.read(&byte, 1, &error), 0);
    }
}

// What a decoder read ahead goes back to the source, for the next reader.
TEST(Decoders, GiveBackWhatFollowsTheImage) {
    const std::string rest = "P1 1 1 0\n" + std::string(100000, 'x');
    const std::string image = "P1\n2 2\n1 0\n0 1";
    const std::string input = image + rest;
    memory_source again(input);
    {
        pbm_decoder decoder(again);
        memory_sink sink;
        yz_encoder encoder(sink);
        core_failure failure;
        ASSERT_TRUE(pbm_to_yz(decoder, encoder, &failure));
        decoder.return_read_ahead();
    }
    unsigned char next[9];
    int error = 0;
    ASSERT_EQ(again.read(next, sizeof next, &error), 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(next), 9), rest.substr(0, 9));
}

// A plain image large enough for the decoder to grow its buffer for text,
// which keeps the bytes read before it grew, whether they came in one read
// or in pieces of odd sizes: each converts as its raw twin does, and what
// follows the image is returned to the input at the point where the image ends.
TEST(Decoders, APlainImageConvertsTheSameInTheBufferGrownForText) {
    const int width = 700;
    const int height = 200;
    static_assert(static_cast<long long>(width) * height >= read_buffer::text_capacity, "the buffer grows");
    std::string plain = "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    std::string raw = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    for (int y = 0; y < height; ++y) {
        std::string packed(static_cast<size_t>((width + 7) / 8), '\0');
        for (int x = 0; x < width; ++x) {
            const bool black = (x * 7 + y * 13) % 5 < 2;
            plain += black ? '1' : '0';
            plain += x % 70 == 69 ? "\r\n" : " ";
            char& byte = packed[static_cast<size_t>(x / 8)];
            if (black) byte = static_cast<char>(byte | 0x80 >> (x % 8));
        }
        plain += y == 100 ? "\n# a comment 0 1\n" : "\n";
        raw += packed;
    }
    memory_source raw_source(raw);
    const outcome expected = pbm_to_yz_from(raw_source);
    ASSERT_TRUE(expected.succeeded);

    const std::string rest = "P1 1 1 1\n";
    const std::string input = plain + rest;
    memory_source whole(input);
    {
        pbm_decoder decoder(whole);
        memory_sink sink;
        yz_encoder encoder(sink);
        core_failure failure;
        ASSERT_TRUE(pbm_to_yz(decoder, encoder, &failure)) << failure.message;
        EXPECT_EQ(sink.bytes(), expected.output) << "in one piece";
        decoder.return_read_ahead();
    }
    // The image ends at its last digit.
    const std::string after = plain.substr(plain.find_last_of("01") + 1) + rest;
    std::string given_back(after.size(), '\0');
    int error = 0;
    ASSERT_EQ(whole.read(reinterpret_cast<unsigned char*>(&given_back[0]), after.size(), &error),
              static_cast<long>(after.size()));
    EXPECT_EQ(given_back, after);

    std::vector<scripted_source::step> pieces;
    for (size_t at = 0, size = 1; at < plain.size(); at += size, size = size * 3 + 1)
        pieces.push_back({plain.substr(at, size)});
    scripted_source in_pieces(pieces);
    const outcome result = pbm_to_yz_from(in_pieces);
    ASSERT_TRUE(result.succeeded) << result.failure.message;
    EXPECT_EQ(result.output, expected.output) << "in pieces";
}

}  // namespace
