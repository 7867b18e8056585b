// SPDX-License-Identifier: MIT
// Fuzz target: the whole conversion from PBM, in memory, on arbitrary bytes,
// judged against the plain model of the PBM grammar (pbm_model.hpp). The
// converter must read exactly the images the model reads and write exactly
// the model's YZ bytes; when it refuses an image, what it wrote must be the
// model's header and complete rows. Then, for an image that converts, both
// ways back through yztopbm must give the same YZ bytes again, and so must
// the rows taken a pixel at a time (the decoder's rows unpacked into the
// encoder's single bits), alone and in turn with whole packed rows.
//
// The two readings differ nowhere: no input is excused.
//
// The conversion runs only the widest variant of the plain-row packer that
// the processor runs, so the input's bytes also go through every variant,
// which must do what a byte at a time does.
//
// An input that starts with '~' stands for a larger image, which is judged
// in its place: the raster bytes it holds are repeated to a size it chooses,
// up to three times the read buffer (see expand below), and read in pieces
// of a size it chooses. Without it no input would reach the end of the read
// buffer: inputs are kept to a few KiB, and raw rows are read where they
// lie, in a buffer of read_buffer::in_place_capacity bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "byte_io.hpp"
#include "fuzz_support.hpp"
#include "pbm_decoder.hpp"
#include "pbm_model.hpp"
#include "pbm_plain_variants.hpp"
#include "yz_encoder.hpp"
#include "yz_format.hpp"

namespace {

// Bytes in memory, handed out at most PIECE at a time, as a pipe hands out
// what a writer wrote in pieces; a PIECE of 0 hands out all that is asked.
class piece_source final : public byte_source {
public:
    piece_source(const std::string& bytes, size_t piece)
        : next_(fuzz_bytes(bytes)), end_(next_ + bytes.size()), piece_(piece) {}
    long read(unsigned char* buffer, size_t size, int*) override {
        size_t count = std::min(size, static_cast<size_t>(end_ - next_));
        if (piece_ > 0) count = std::min(count, piece_);
        std::memcpy(buffer, next_, count);
        next_ += count;
        return static_cast<long>(count);
    }
    void give_back(size_t count) override { next_ -= count; }

private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    size_t piece_;
};

// The larger image that an input starting with '~' stands for:
//
//   byte 0      '~'
//   bytes 1-3   the image's size, little-endian, modulo largest_expanded + 1
//   byte 4      the size of each read, by its low three bits: pieces[]
//   byte 5      the length of the header, at most what follows
//   then        the header, copied as it is, and the raster bytes, repeated
//               after it until the image has its size
//
// The header is any bytes, so the image can be plain or raw, and wrong
// anywhere; its size can end it anywhere, the end of the buffer too.
constexpr unsigned char expand_tag = '~';
constexpr size_t expand_head = 6;
// Past twice the buffer rows reach its end again after moving to its start;
// each image is judged a pixel at a time too, so more would only be slower.
constexpr size_t largest_expanded = 3 * read_buffer::in_place_capacity;
constexpr size_t pieces[] = {0, 1, 7, 1000, 4096, read_buffer::capacity - 1, read_buffer::capacity + 1,
                             read_buffer::in_place_capacity - 1};

struct expanded_image {
    std::string bytes;
    size_t piece = 0;
};

bool expand(const std::uint8_t* data, size_t size, expanded_image* image) {
    if (size < expand_head || data[0] != expand_tag) return false;
    const size_t wanted = (data[1] | data[2] << 8 | static_cast<size_t>(data[3]) << 16) % (largest_expanded + 1);
    image->piece = pieces[data[4] & 7];
    const size_t header = std::min(static_cast<size_t>(data[5]), size - expand_head);
    const char* const text = reinterpret_cast<const char*>(data) + expand_head;
    const std::string_view raster(text + header, size - expand_head - header);
    image->bytes.assign(text, header);
    if (raster.empty()) return true;
    image->bytes.reserve(std::max(wanted, header));
    while (image->bytes.size() < wanted)
        image->bytes.append(raster.substr(0, std::min(raster.size(), wanted - image->bytes.size())));
    return true;
}

// The conversion a pixel at a time: one byte per pixel, pad bits one by one.
// With ALTERNATING every second row goes whole instead, so that a packed row
// follows a row whose last byte still waits in the encoder.
fuzz_run convert_pixel_by_pixel(const std::uint8_t* data, size_t size, bool alternating) {
    memory_source source(data, size);
    pbm_decoder decoder(source);
    memory_sink sink;
    yz_encoder encoder(sink);
    fuzz_run run;
    pbm_header header;
    core_failure failure;
    if (!decoder.read_header(&header) || !yz_dimensions_fit(header.width, header.height, &failure)) return run;
    const int row_bytes = yz_row_bytes(header.width);
    std::vector<unsigned char> packed(static_cast<size_t>(row_bytes) + 1);
    std::vector<unsigned char> pixels(static_cast<size_t>(header.width) + 1);
    if (!encoder.write_header(header.height, header.width)) fuzz_fail("a memory sink failed");
    for (int y = 0; y < header.height; ++y) {
        if (!decoder.read_row(packed.data())) return run;
        if (alternating && y % 2 == 1) {
            if (!encoder.put_row_packed(packed.data(), row_bytes)) fuzz_fail("a packed row refused");
            continue;
        }
        pbm_unpack_row(packed.data(), header.width, pixels.data());
        for (int x = 0; x < header.width; ++x) (void)encoder.put_bit(pixels[static_cast<size_t>(x)]);
        for (int bit = header.width; bit < 8 * row_bytes; ++bit) (void)encoder.put_bit(0);
    }
    if (!encoder.finish()) fuzz_fail("a memory sink failed");
    run.succeeded = true;
    run.output = sink.bytes();
    return run;
}

void check_round_trip(const std::string& yz, bool plain) {
    const fuzz_run pbm = fuzz_yz_to_pbm(fuzz_bytes(yz), yz.size(), plain);
    if (!pbm.succeeded) fuzz_fail("yztopbm refuses what pbmtoyz wrote");
    const fuzz_run back = fuzz_pbm_to_yz(fuzz_bytes(pbm.output), pbm.output.size());
    if (!back.succeeded)
        fuzz_fail(plain ? "pbmtoyz refuses yztopbm's plain output" : "pbmtoyz refuses yztopbm's raw output");
    fuzz_require_equal(back.output, yz,
                       plain ? "YZ -> plain PBM -> YZ changes the bytes" : "YZ -> raw PBM -> YZ changes the bytes");
}

[[noreturn]] void variant_fails(const char* variant, const char* what) {
    std::fprintf(stderr, "fuzz target: the %s variant\n", variant);
    fuzz_fail(what);
}

bool is_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool bit_of(const std::uint8_t* bytes, size_t pixel) { return ((bytes[pixel / 8] >> (7 - pixel % 8)) & 1) != 0; }

// The input's bytes after the first as plain raster text, the first byte as
// the width of the row: from pixel 0, each variant must take only digits and
// white space, pack the digits it took in order, and leave the bits after
// them in their byte zero.
void check_pack_plain(const std::uint8_t* data, size_t size) {
    if (size == 0) return;
    static const auto variants = pbm_pack_plain_variants();
    const int width = data[0];
    const unsigned char* const text = data + 1;
    const unsigned char* const end = data + size;
    std::vector<unsigned char> packed(static_cast<size_t>(yz_row_bytes(width)));
    for (const auto& variant : variants) {
        if (!variant.runs()) continue;
        std::fill(packed.begin(), packed.end(), 0);
        const unsigned char* next = text;
        int x = 0;
        variant.function(&next, end, packed.data(), &x, width);
        if (next < text || next > end || x < 0 || x > width) variant_fails(variant.name, "plain pack: out of bounds");
        int digits = 0;
        for (const unsigned char* c = text; c < next; ++c) {
            if (*c == '0' || *c == '1') {
                if (digits >= x || bit_of(packed.data(), static_cast<size_t>(digits)) != (*c == '1'))
                    variant_fails(variant.name, "plain pack: a digit taken is not the bit packed");
                ++digits;
            } else if (!is_white_space(*c)) {
                variant_fails(variant.name, "plain pack: took a byte other than a digit or white space");
            }
        }
        if (digits != x) variant_fails(variant.name, "plain pack: packed more pixels than it took digits");
        for (int bit = x; bit % 8 != 0; ++bit)
            if (bit_of(packed.data(), static_cast<size_t>(bit)))
                variant_fails(variant.name, "plain pack: a bit after the last pixel is set");
    }
}

// Judges the conversion of the PBM input INPUT, read from SOURCE, which
// hands out the same bytes.
void check_conversion(const std::string_view input, byte_source& source) {
    const fuzz_run run = fuzz_pbm_to_yz(source);
    const model::pbm_outcome expected = model::read_pbm(input);
    if (run.succeeded && !expected.reads) {
        std::fprintf(stderr, "fuzz target: the model refuses it: %s\n", expected.reason.c_str());
        fuzz_fail("pbmtoyz converts an image the model refuses");
    }
    if (!run.succeeded && expected.reads) fuzz_fail("pbmtoyz refuses an image the model reads");
    fuzz_require_equal(run.output, expected.yz,
                       run.succeeded ? "the YZ bytes are not the model's"
                                     : "after a failure the output is not the model's header and complete rows");
    if (run.succeeded) {
        check_round_trip(run.output, false);
        check_round_trip(run.output, true);
    }
    const auto* const data = reinterpret_cast<const std::uint8_t*>(input.data());
    for (const bool alternating : {false, true}) {
        const fuzz_run by_pixels = convert_pixel_by_pixel(data, input.size(), alternating);
        if (by_pixels.succeeded != run.succeeded) fuzz_fail("whole rows and single pixels disagree on the image");
        if (run.succeeded)
            fuzz_require_equal(by_pixels.output, run.output,
                               alternating ? "rows whole and a pixel at a time in turn give different bytes"
                                           : "rows a pixel at a time give different bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    expanded_image image;
    if (expand(data, size, &image)) {
        piece_source source(image.bytes, image.piece);
        check_conversion(image.bytes, source);
    } else {
        memory_source source(data, size);
        check_conversion(std::string_view(reinterpret_cast<const char*>(data), size), source);
    }
    check_pack_plain(data, size);
    return 0;
}
