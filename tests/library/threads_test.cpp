// SPDX-License-Identifier: MIT
// The C interface from several threads at once, each with contexts of its
// own: every thread encodes, decodes and converts an image of its own,
// through memory and through callbacks, and fails on a bitmap cut short and
// on a read that fails, and must get what the same work gives on one
// thread alone. Under ThreadSanitizer (the tsan preset) the same runs are
// watched for data races.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pbmtoyz.h"

namespace {

constexpr int thread_count = 8;
// Each thread does its work this many times over, so that the threads'
// work overlaps however they are started.
constexpr int rounds = 3;

struct image {
    pbmtoyz_dimensions dimensions = {0, 0};
    std::string pixels;  // one byte per pixel, rows one after another
};

// A different size and different pixels for each INDEX, with widths on and
// off a byte boundary and heights past one read buffer of the decoder.
image image_for(int index) {
    image made;
    made.dimensions = {1 + index * 53 % 400, 20 + index * 170};
    unsigned state = 7U + static_cast<unsigned>(index);
    made.pixels.resize(static_cast<std::size_t>(made.dimensions.width) * made.dimensions.height);
    for (char& pixel : made.pixels) {
        state = state * 1103515245U + 12345U;
        pixel = static_cast<char>((state >> 16) & 1);
    }
    return made;
}

std::string raw_pbm(const image& given) {
    const int width = given.dimensions.width;
    std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(given.dimensions.height) + "\n";
    const std::size_t row_bytes = pbmtoyz_row_size(width, PBMTOYZ_ROW_PACKED);
    for (int y = 0; y < given.dimensions.height; ++y) {
        std::string row(row_bytes, '\0');
        for (int x = 0; x < width; ++x)
            if (given.pixels[static_cast<std::size_t>(y) * width + x] != 0)
                row[x / 8] = static_cast<char>(row[x / 8] | 0x80 >> x % 8);
        pbm += row;
    }
    return pbm;
}

// A read callback that hands out a few bytes at a time, says EINTR now and
// then, and fails with EIO once FAIL_AT bytes are out.
struct slow_input {
    const std::string* bytes;
    std::size_t fail_at;
    std::size_t next = 0;
    unsigned calls = 0;
};

int read_slowly(void* user, void* buffer, std::size_t size, std::size_t* got) {
    auto& input = *static_cast<slow_input*>(user);
    if (++input.calls % 5 == 0) return EINTR;
    if (input.next >= input.fail_at) return EIO;
    const std::size_t end = std::min(input.fail_at, input.bytes->size());
    const std::size_t piece = std::min({size, std::size_t{1000}, end - input.next});
    std::memcpy(buffer, input.bytes->data() + input.next, piece);
    input.next += piece;
    *got = piece;
    return 0;
}

int append(void* user, const void* bytes, std::size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// What one thread makes of its image; statuses are kept, not checked, so
// that the threads check nothing themselves.
struct results {
    std::vector<int> statuses;
    std::string yz_from_memory;    // pbmtoyz_encode, a byte a pixel, into memory
    std::string yz_by_callback;    // an encoder, packed rows, to a write callback
    std::string converted;         // pbmtoyz_convert of the image as a raw PBM, in memory
    std::string pixels;            // pbmtoyz_decode, a byte a pixel
    std::string rows_by_callback;  // a decoder, packed rows, from a read callback
    std::string messages;          // of the failures, and their texts

    bool operator==(const results& other) const {
        return statuses == other.statuses && yz_from_memory == other.yz_from_memory &&
               yz_by_callback == other.yz_by_callback && converted == other.converted && pixels == other.pixels &&
               rows_by_callback == other.rows_by_callback && messages == other.messages;
    }
};

results work(const image& given) {
    results made;
    const pbmtoyz_dimensions& dimensions = given.dimensions;
    const std::size_t yz_size = pbmtoyz_yz_size(&dimensions);

    made.yz_from_memory.resize(yz_size);
    std::size_t written = 0;
    made.statuses.push_back(pbmtoyz_encode(&dimensions, given.pixels.data(), PBMTOYZ_ROW_BYTES,
                                           &made.yz_from_memory[0], yz_size, &written));
    made.yz_from_memory.resize(written);

    const std::string pbm = raw_pbm(given);
    const std::size_t row_bytes = pbmtoyz_row_size(dimensions.width, PBMTOYZ_ROW_PACKED);
    pbmtoyz_encoder* encoder = pbmtoyz_encoder_new();
    made.statuses.push_back(pbmtoyz_encoder_set_callback(encoder, append, &made.yz_by_callback));
    made.statuses.push_back(pbmtoyz_encoder_write_header(encoder, &dimensions));
    const std::size_t body = pbm.size() - row_bytes * static_cast<std::size_t>(dimensions.height);
    for (int y = 0; y < dimensions.height; ++y)
        made.statuses.push_back(pbmtoyz_encoder_write_row(encoder, pbm.data() + body + row_bytes * y,
                                                          PBMTOYZ_ROW_PACKED));
    made.statuses.push_back(pbmtoyz_encoder_finish(encoder));
    pbmtoyz_encoder_free(encoder);

    pbmtoyz_pbm_reader* reader = pbmtoyz_pbm_reader_new();
    encoder = pbmtoyz_encoder_new();
    made.converted.resize(yz_size);
    made.statuses.push_back(pbmtoyz_pbm_reader_set_buffer(reader, pbm.data(), pbm.size()));
    made.statuses.push_back(pbmtoyz_encoder_set_buffer(encoder, &made.converted[0], yz_size));
    made.statuses.push_back(pbmtoyz_convert(reader, encoder));
    made.converted.resize(pbmtoyz_encoder_size(encoder));
    pbmtoyz_encoder_free(encoder);
    pbmtoyz_pbm_reader_free(reader);

    pbmtoyz_dimensions decoded = {0, 0};
    made.pixels.resize(given.pixels.size());
    made.statuses.push_back(pbmtoyz_decode(made.yz_from_memory.data(), made.yz_from_memory.size(),
                                           PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION, &decoded, &made.pixels[0],
                                           made.pixels.size(), PBMTOYZ_ROW_BYTES));
    made.statuses.push_back(pbmtoyz_yz_dimensions(made.yz_from_memory.data(), made.yz_from_memory.size(), &decoded));

    // Read through a callback: whole, then failing with EIO half way in.
    for (const std::size_t fail_at : {made.yz_by_callback.size() + 1, made.yz_by_callback.size() / 2}) {
        slow_input input = {&made.yz_by_callback, fail_at};
        pbmtoyz_decoder* decoder = pbmtoyz_decoder_new();
        made.statuses.push_back(pbmtoyz_decoder_set_callback(decoder, read_slowly, &input));
        int status = pbmtoyz_decoder_read_header(decoder, &decoded);
        std::string row(row_bytes, '\0');
        for (int y = 0; status == PBMTOYZ_OK && y < decoded.height; ++y) {
            status = pbmtoyz_decoder_read_row(decoder, &row[0], PBMTOYZ_ROW_PACKED);
            if (status == PBMTOYZ_OK) made.rows_by_callback += row;
        }
        made.statuses.push_back(status);
        made.messages += std::string(pbmtoyz_decoder_message(decoder)) + "; " + pbmtoyz_strerror(status) + "\n";
        pbmtoyz_decoder_free(decoder);
    }

    // A bitmap cut short in memory.
    std::string row(given.pixels.size(), '\0');
    char message[128];
    const int status = pbmtoyz_decode_with_message(made.yz_from_memory.data(), made.yz_from_memory.size() - 1,
                                                   PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION, &decoded, &row[0],
                                                   row.size(), PBMTOYZ_ROW_BYTES, message, sizeof message);
    made.statuses.push_back(status);
    made.messages += std::string(message) + "; " + pbmtoyz_strerror(status) + "\n";
    return made;
}

TEST(LibraryThreads, EachThreadGetsWhatOneThreadAloneGets) {
    std::vector<image> images;
    std::vector<results> alone;
    for (int index = 0; index < thread_count; ++index) {
        images.push_back(image_for(index));
        alone.push_back(work(images.back()));
    }
    // The work done alone is right, so that matching it means something.
    for (int index = 0; index < thread_count; ++index) {
        const results& made = alone[static_cast<std::size_t>(index)];
        const std::vector<int> statuses(made.statuses.begin(), made.statuses.end() - 2);
        EXPECT_EQ(statuses, std::vector<int>(statuses.size(), PBMTOYZ_OK)) << "image " << index;
        EXPECT_EQ(made.statuses.end()[-2], PBMTOYZ_ERROR_READ) << "image " << index;
        EXPECT_EQ(made.statuses.end()[-1], PBMTOYZ_ERROR_TRUNCATED) << "image " << index;
        EXPECT_EQ(made.yz_from_memory.size(), pbmtoyz_yz_size(&images[index].dimensions)) << "image " << index;
        EXPECT_EQ(made.yz_by_callback, made.yz_from_memory) << "image " << index;
        EXPECT_EQ(made.converted, made.yz_from_memory) << "image " << index;
        EXPECT_EQ(made.pixels, images[static_cast<std::size_t>(index)].pixels) << "image " << index;
        EXPECT_EQ(made.rows_by_callback.compare(0, made.yz_from_memory.size() - 8, made.yz_from_memory, 8), 0)
            << "image " << index;
        EXPECT_NE(made.messages.find("read error"), std::string::npos) << made.messages;
        EXPECT_NE(made.messages.find("premature end of file in row"), std::string::npos) << made.messages;
    }

    std::vector<std::vector<results>> together(thread_count);
    std::atomic<int> not_started{thread_count};
    std::vector<std::thread> threads;
    for (int index = 0; index < thread_count; ++index) {
        threads.emplace_back([&, index] {
            // All start at once, for the most overlap.
            not_started.fetch_sub(1);
            while (not_started.load() > 0) std::this_thread::yield();
            for (int round = 0; round < rounds; ++round)
                together[static_cast<std::size_t>(index)].push_back(work(images[static_cast<std::size_t>(index)]));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int index = 0; index < thread_count; ++index)
        for (int round = 0; round < rounds; ++round)
            EXPECT_TRUE(together[index][round] == alone[index]) << "thread " << index << ", round " << round;
}

}  // namespace
