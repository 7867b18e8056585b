// SPDX-License-Identifier: MIT
// The C++ interface (pbmtoyz.hpp) as its users meet it: the one-call
// conversions, both forms of every failure, the handles over memory,
// callbacks, files and descriptors, and what a move leaves.
#include "pbmtoyz.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform.hpp"
#include "test_support.hpp"

namespace pbmtoyz {
// Statuses by name in the tests' reports.
void PrintTo(status code, std::ostream* out) {
    *out << static_cast<int>(code) << " (" << status_text(code) << ")";
}
}  // namespace pbmtoyz

namespace {

using bytes = std::vector<unsigned char>;
using pbmtoyz::layout;
using pbmtoyz::status;

bytes as_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

// PIXELS ('0'/'1', row after row) as rows in ROW_LAYOUT, one after another,
// built without the library.
bytes rows_in(int width, int height, const std::string& pixels, layout row_layout) {
    const size_t stride = row_layout == layout::bytes ? static_cast<size_t>(width) : static_cast<size_t>(width + 7) / 8;
    bytes rows(stride * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[static_cast<size_t>(y * width + x)] != '1') continue;
            unsigned char* row = rows.data() + stride * static_cast<size_t>(y);
            if (row_layout == layout::bytes)
                row[x] = 1;
            else
                row[x / 8] = static_cast<unsigned char>(row[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return rows;
}

// A folder of its own under the test's temporary directory, removed after.
class scratch_folder {
public:
    scratch_folder() {
        std::random_device random;
        path_ = std::filesystem::path(testing::TempDir()) / ("pbmtoyz-cpp-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~scratch_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    // NAME in the folder, holding CONTENTS when given.
    std::string file(const std::string& name, const std::string* contents = nullptr) const {
        const std::string path = (path_ / name).string();
        if (contents != nullptr) std::ofstream(path, std::ios::binary) << *contents;
        return path;
    }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Cpp, OneLinersRoundTrip) {
    const struct {
        int width;
        int height;
    } sizes[] = {{0, 0}, {0, 3}, {5, 0}, {1, 1}, {8, 2}, {13, 5}, {70, 3}, {4095, 2}};
    const scratch_folder folder;
    unsigned seed = 1;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::string pixels = random_pixels(size.width, size.height, seed++);
        const std::string yz = expected_yz(size.width, size.height, pixels);
        const std::string raw = as_raw_pbm(size.width, size.height, pixels, 0xFF);
        EXPECT_EQ(pbmtoyz::convert(as_plain_pbm(size.width, size.height, pixels)), as_bytes(yz));
        EXPECT_EQ(pbmtoyz::convert(raw), as_bytes(yz));

        const std::string in = folder.file("in.pbm", &raw), out = folder.file("out.yz");
        pbmtoyz::convert_file(in, out);
        EXPECT_EQ(read_file(out), yz);

        for (layout row_layout : {layout::packed, layout::bytes}) {
            const pbmtoyz::image image = pbmtoyz::decode(yz, row_layout);
            EXPECT_EQ(image.width, size.width);
            EXPECT_EQ(image.height, size.height);
            EXPECT_EQ(image.layout, row_layout);
            EXPECT_EQ(image.stride(), pbmtoyz::row_size(size.width, row_layout));
            EXPECT_EQ(image.pixels, rows_in(size.width, size.height, pixels, row_layout));
            EXPECT_EQ(pbmtoyz::encode(size.width, size.height, image.pixels, row_layout), as_bytes(yz));
            EXPECT_EQ(pbmtoyz::encode(image), as_bytes(yz));
        }
        // The dimensions from the header alone, its first 8 bytes.
        EXPECT_EQ(pbmtoyz::yz_dimensions(std::string_view(yz).substr(0, 8)),
                  (pbmtoyz::dimensions{size.width, size.height}));
        // One byte a pixel unless told.
        EXPECT_EQ(pbmtoyz::decode(yz).pixels, rows_in(size.width, size.height, pixels, layout::bytes));
        EXPECT_EQ(pbmtoyz::encode(size.width, size.height, rows_in(size.width, size.height, pixels, layout::bytes)),
                  as_bytes(yz));
    }
}

// What a failure said, in either form.
struct outcome {
    status code;
    std::string message;
};

template <class Call>
outcome thrown(Call call) {
    try {
        call();
    } catch (const pbmtoyz::error& error) {
        EXPECT_EQ(error.value(), static_cast<int>(error.code()));
        return {error.code(), error.what()};
    }
    ADD_FAILURE() << "nothing thrown";
    return {status::ok, ""};
}

template <class T>
outcome returned(const pbmtoyz::result<T>& result) {
    EXPECT_EQ(static_cast<bool>(result), result.code == status::ok);
    return {result.code, result.message};
}

// Both forms of a whole-image call: pbmtoyz::CALL throwing, and
// pbmtoyz::try_CALL returning its result.
#define BOTH_FORMS(call) \
    [&](bool throwing) { return throwing ? thrown([&] { (void)pbmtoyz::call; }) : returned(pbmtoyz::try_##call); }

TEST(Cpp, FailuresThrowOrReturnTheStatusAndTheMessage) {
    const scratch_folder folder;
    const std::string image = expected_yz(37, 3, random_pixels(37, 3, 2));
    const std::string cut_yz = image.substr(0, image.size() - 1);
    const std::string cut_text = "P1 3 2\n1 0 1\n0 1", good_text = "P1 3 2\n1 0 1\n0 1 0\n";
    const std::string missing = folder.file("missing.pbm"), cut = folder.file("cut.pbm", &cut_text),
                      good = folder.file("good.pbm", &good_text), out = folder.file("out.yz"),
                      nowhere = folder.file("no folder/out.yz");
    const std::string_view cut_pbm = cut_text, too_wide = "P4 4096 1\n", png = "\x89PNG\r\n\x1A\n";
    const std::string_view other_depth = "yz 0 #? \xFF\xC0";
    const bytes thirty(30, 1), short_by_one(29, 1), one(1, 1);
    const struct {
        const char* name;
        std::function<outcome(bool throwing)> call;
        status code;
        std::string message;
    } cases[] = {
        {"a cut PBM image", BOTH_FORMS(convert(cut_pbm)), status::truncated, "premature end of file in row 2 of 2"},
        {"a PBM image too wide", BOTH_FORMS(convert(too_wide)), status::too_large,
         "width 4096 exceeds 4095, the largest a YZ bitmap can hold"},
        {"not a PBM image", BOTH_FORMS(convert(png)), status::not_pbm,
         "not a PBM image (it is a PNG image)"},
        {"a cut YZ bitmap", BOTH_FORMS(decode(cut_yz)), status::truncated, "premature end of file in row 3 of 3"},
        {"a header cut short", BOTH_FORMS(yz_dimensions(cut_yz.substr(0, 5))), status::truncated,
         "premature end of file in the header"},
        {"a YZ bitmap of another depth", BOTH_FORMS(decode(other_depth)), status::bad_yz,
         "unsupported depth 31: only depth 1, one bit a pixel, is read"},
        {"past the caller's limits", BOTH_FORMS(decode(image, layout::packed, {36, 4095})), status::limit,
         "width 37 exceeds the limit of 36 set for this input"},
        {"an unknown layout", BOTH_FORMS(decode(image, static_cast<layout>(7))), status::argument,
         "an unknown layout"},
        {"a negative width", BOTH_FORMS(encode(-1, 1, one)), status::argument, "no dimensions, or a negative one"},
        {"a height over 4095", BOTH_FORMS(encode(1, 4096, one)), status::too_large,
         "height 4096 exceeds 4095, the largest a YZ bitmap can hold"},
        {"pixels a byte short", BOTH_FORMS(encode(10, 3, short_by_one)), status::argument,
         "pixels of 29 bytes where 3 rows of 10 take 30"},
        {"rows of bytes given as packed", BOTH_FORMS(encode(10, 3, thirty, layout::packed)), status::argument,
         "pixels of 30 bytes where 3 rows of 2 take 6"},
        {"no such PBM file", BOTH_FORMS(convert_file(missing, out)), status::read,
         missing + ": No such file or directory"},
        {"a cut PBM file", BOTH_FORMS(convert_file(cut, out)), status::truncated,
         cut + ": premature end of file in row 2 of 2"},
        {"an output in no folder", BOTH_FORMS(convert_file(good, nowhere)), status::write,
         nowhere + ": No such file or directory"},
        {"the input as the output", BOTH_FORMS(convert_file(good, good)), status::argument,
         good + ": the same file as the input"},
    };
    for (const auto& c : cases) {
        for (bool throwing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (throwing ? ", thrown" : ", returned"));
            const outcome got = c.call(throwing);
            EXPECT_EQ(got.code, c.code);
            EXPECT_EQ(got.message, c.message);
        }
    }
    // The caller's buffer too small for the bitmap: the encoder's message.
    pbmtoyz::encoder encoder;
    std::array<unsigned char, 9> small{};
    encoder.set_buffer(small);
    encoder.write_header({10, 3});
    EXPECT_EQ(encoder.try_write_row({thirty.data(), 10}), status::buffer_full);
    const outcome full = thrown([&] { encoder.finish(); });
    EXPECT_EQ(full.code, status::buffer_full);
    EXPECT_EQ(full.message, "the output buffer is full after 8 bytes of a 14-byte bitmap");
}

// A failed conversion leaves no broken bitmap behind, and nothing but the
// output is touched: no output made when the input cannot be read, the
// input kept when named as the output, a device left alone.
TEST(Cpp, AFailedConvertFileLeavesNoBrokenBitmap) {
    const scratch_folder folder;
    const std::string old = "old", cut_text = "P1 3 2\n1 0 1\n0 1", text = "P4 16 100\n" + std::string(200, 'x');
    const std::string out = folder.file("out.yz", &old), cut = folder.file("cut.pbm", &cut_text);
    EXPECT_EQ(pbmtoyz::try_convert_file(folder.file("missing.pbm"), out).code, status::read);
    EXPECT_EQ(read_file(out), "old");
    EXPECT_EQ(pbmtoyz::try_convert_file(cut, out).code, status::truncated);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(pbmtoyz::try_convert_file(cut, cut).code, status::argument);
    EXPECT_EQ(read_file(cut), cut_text);
    if (std::filesystem::exists("/dev/full")) {
        const pbmtoyz::result<> full = pbmtoyz::try_convert_file(folder.file("in.pbm", &text), "/dev/full");
        EXPECT_EQ(full.code, status::write);
        EXPECT_EQ(full.message, "/dev/full: write error: No space left on device");
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

// A read callback handing out INPUT a few bytes at a time, with an EINTR
// between the pieces, which the library tries again.
pbmtoyz::read_function dripping(std::string input) {
    return [input = std::move(input), next = size_t{0}, calls = 0](void* buffer, size_t size, size_t& got) mutable {
        if (++calls % 2 == 1) return EINTR;
        got = input.copy(static_cast<char*>(buffer), std::min<size_t>(size, 5), next);
        next += got;
        return 0;
    };
}

TEST(Cpp, HandlesMirrorTheCallsAndKeepTheFirstFailure) {
    const std::string pixels = random_pixels(21, 4, 3);
    const std::string yz = expected_yz(21, 4, pixels);
    const bytes one_byte_each = rows_in(21, 4, pixels, layout::bytes), packed = rows_in(21, 4, pixels, layout::packed);

    // Rows from vectors and from pointers, in both layouts, to a callback.
    std::string written;
    pbmtoyz::encoder encoder;
    encoder.set_callback([&](const void* data, size_t size) {
        written.append(static_cast<const char*>(data), size);
        return 0;
    });
    encoder.write_header({21, 4});
    encoder.write_row(bytes(one_byte_each.begin(), one_byte_each.begin() + 21));
    encoder.write_row({one_byte_each.data() + 21, 21}, layout::bytes);
    encoder.write_row({packed.data() + 6, 3}, layout::packed);
    // A row of the wrong size fails, and the failure sticks.
    EXPECT_EQ(encoder.try_write_row({packed.data() + 9, 3}), status::argument);
    EXPECT_EQ(encoder.message(), "a row of 3 bytes where the image's rows take 21");
    EXPECT_EQ(encoder.try_write_row({one_byte_each.data() + 63, 21}), status::argument);
    EXPECT_EQ(encoder.try_finish(), status::argument);
    EXPECT_EQ(written, yz.substr(0, 8 + 3 * 3));

    // From a callback, into a vector, an array and a new row.
    pbmtoyz::decoder decoder;
    decoder.set_callback(dripping(yz));
    EXPECT_EQ(decoder.read_header(), (pbmtoyz::dimensions{21, 4}));
    EXPECT_EQ(decoder.read_row(), bytes(one_byte_each.begin(), one_byte_each.begin() + 21));
    bytes row;
    decoder.read_row(row, layout::packed);
    EXPECT_EQ(row, bytes(packed.begin() + 3, packed.begin() + 6));
    std::array<unsigned char, 3> room{};
    EXPECT_EQ(decoder.try_read_row(room, layout::packed), status::ok);
    EXPECT_EQ(bytes(room.begin(), room.end()), bytes(packed.begin() + 6, packed.begin() + 9));
    EXPECT_EQ(decoder.try_read_row(room), status::argument);
    EXPECT_EQ(decoder.message(), "room for a row of 3 bytes where the image's rows take 21");
    EXPECT_EQ(decoder.try_read_row(room, layout::packed), status::argument);
    EXPECT_EQ(decoder.message(), "room for a row of 3 bytes where the image's rows take 21");

    // A PBM image from a FILE to a buffer, then the bitmap back from a
    // descriptor; what is past the bitmap stays in the file.
    FILE* file = platform_temporary_file();
    ASSERT_NE(file, nullptr);
    std::fputs(as_plain_pbm(21, 4, pixels).c_str(), file);
    std::rewind(file);
    {
        // The handle returns what it read ahead to the file when it is
        // destroyed, so it goes before the file.
        pbmtoyz::pbm_reader reader;
        reader.set_file(file);
        std::string bitmap(yz.size(), '\0');
        pbmtoyz::encoder to_memory;
        to_memory.set_buffer(bitmap);
        pbmtoyz::convert(reader, to_memory);
        EXPECT_EQ(bitmap, yz);
        EXPECT_EQ(to_memory.size(), yz.size());
    }
    std::rewind(file);
    std::fputs((yz + "rest").c_str(), file);
    std::fflush(file);
    std::rewind(file);
    {
        pbmtoyz::decoder from_fd;
        from_fd.set_fd(fileno(file));
        from_fd.set_limits(21, 4);
        EXPECT_EQ(from_fd.read_header(), (pbmtoyz::dimensions{21, 4}));
        for (int y = 0; y < 4; ++y) EXPECT_EQ(from_fd.try_read_row(row, layout::packed), status::ok);
        EXPECT_EQ(row, bytes(packed.end() - 3, packed.end()));
    }
    char rest[5] = {};
    EXPECT_EQ(std::fread(rest, 1, 4, file), 4U);
    EXPECT_STREQ(rest, "rest");
    std::fclose(file);

    // A failure in the library sticks too, in both forms; a conversion's
    // failure is the side's that failed.
    pbmtoyz::pbm_reader limited;
    const std::string pbm = as_raw_pbm(21, 4, pixels);
    limited.set_buffer(pbm);
    limited.set_limits(20, 20);
    pbmtoyz::encoder unused;
    unused.set_callback([](const void*, size_t) { return 0; });
    const outcome over = thrown([&] { pbmtoyz::convert(limited, unused); });
    EXPECT_EQ(over.code, status::limit);
    EXPECT_EQ(over.message, "width 21 exceeds the limit of 20 set for this input");
    pbmtoyz::dimensions size;
    EXPECT_EQ(limited.try_read_header(size), status::limit);
    EXPECT_EQ(unused.message(), "");
}

// A callback's own exception reaches the caller of the throwing form; the
// try_ form has the failure alone.
TEST(Cpp, ACallbackExceptionReachesTheCaller) {
    struct gone : std::exception {};
    pbmtoyz::decoder decoder;
    decoder.set_callback([](void*, size_t, size_t&) -> int { throw gone(); });
    EXPECT_THROW(decoder.read_header(), gone);
    pbmtoyz::dimensions size;
    EXPECT_EQ(decoder.try_read_header(size), status::read);
    EXPECT_EQ(decoder.message(), "read error in the header: Input/output error");
    EXPECT_EQ(thrown([&] { decoder.read_header(); }).code, status::read);

    const std::string pbm = "P1 2 1\n1 0\n";
    pbmtoyz::pbm_reader reader;
    reader.set_buffer(pbm);
    pbmtoyz::encoder encoder;
    encoder.set_callback([](const void*, size_t) -> int { throw gone(); });
    EXPECT_THROW(pbmtoyz::convert(reader, encoder), gone);
    EXPECT_EQ(encoder.message(), "write error: Input/output error");

    pbmtoyz::pbm_reader quiet_reader;
    quiet_reader.set_buffer(pbm);
    pbmtoyz::encoder quiet;
    quiet.set_callback([](const void*, size_t) -> int { throw gone(); });
    EXPECT_EQ(pbmtoyz::try_convert(quiet_reader, quiet), status::write);
}

static_assert(!std::is_copy_constructible<pbmtoyz::encoder>::value && !std::is_copy_assignable<pbmtoyz::decoder>::value,
              "a handle owns its context");
static_assert(std::is_nothrow_move_constructible<pbmtoyz::pbm_reader>::value &&
                  std::is_nothrow_move_assignable<pbmtoyz::encoder>::value,
              "a handle moves without failing");

TEST(Cpp, AMovedFromHandleIsEmptyAndSafe) {
    const std::string pixels = "101010101"
                               "010101011"
                               "111111111";
    const std::string yz = expected_yz(9, 3, pixels);
    const bytes rows = rows_in(9, 3, pixels, layout::bytes);
    const auto row = [&](int y) { return bytes(rows.begin() + 9 * y, rows.begin() + 9 * (y + 1)); };

    pbmtoyz::decoder first;
    first.set_callback(dripping(yz));
    EXPECT_EQ(first.read_header(), (pbmtoyz::dimensions{9, 3}));
    pbmtoyz::decoder second(std::move(first));
    // The callback and the row size went with the context.
    EXPECT_EQ(second.read_row(), row(0));
    // Assigned over a handle with a context of its own, which is freed
    // (LeakSanitizer would say so otherwise).
    pbmtoyz::decoder third;
    third.set_buffer(yz);
    third = std::move(second);
    EXPECT_EQ(third.read_row(), row(1));
    for (pbmtoyz::decoder* empty : {&first, &second}) {
        EXPECT_FALSE(*empty);
        std::array<unsigned char, 9> room{};
        EXPECT_EQ(empty->try_read_row(room), status::argument);
        EXPECT_EQ(empty->message(), "no context");
        const outcome failed = thrown([&] { empty->set_buffer(yz); });
        EXPECT_EQ(failed.code, status::argument);
        EXPECT_EQ(failed.message, "no context");
    }
    // An empty handle takes a new context by assignment.
    first = pbmtoyz::decoder();
    first.set_buffer(yz);
    EXPECT_EQ(first.read_header(), (pbmtoyz::dimensions{9, 3}));

    // The encoder alike, half way through a bitmap.
    std::string out(yz.size(), '\0');
    pbmtoyz::encoder writing(std::nothrow);
    ASSERT_TRUE(writing);
    writing.set_buffer(out);
    writing.write_header({9, 3});
    writing.write_row(row(0));
    pbmtoyz::encoder moved = std::move(writing);
    moved.write_row(row(1));
    moved.write_row(row(2));
    moved.finish();
    EXPECT_EQ(out, yz);
    EXPECT_EQ(writing.size(), 0U);
    EXPECT_EQ(writing.try_finish(), status::argument);

    // A handle takes a C context made elsewhere, and frees it.
    pbmtoyz::pbm_reader adopted(pbmtoyz_pbm_reader_new());
    const std::string pbm = "P1 1 1\n1\n";
    adopted.set_buffer(pbm);
    pbmtoyz::pbm_reader taken(std::move(adopted));
    EXPECT_EQ(adopted.get(), nullptr);
    EXPECT_EQ(taken.read_header(), (pbmtoyz::dimensions{1, 1}));
    EXPECT_EQ(taken.read_row(), bytes{1});
}

}  // namespace
