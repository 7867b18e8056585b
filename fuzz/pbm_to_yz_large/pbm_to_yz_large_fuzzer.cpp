// SPDX-License-Identifier: MIT
// Fuzz target: pbmtoyz on PBM images of up to three times the read buffer,
// read in pieces, judged as pbm_to_yz_fuzzer judges its inputs: against
// the model of the PBM grammar, and for an image that converts, through
// yztopbm's raw output and back.
//
// Inputs are kept to a few KiB, and raw rows are read where they lie, in a
// buffer of read_buffer::whole_capacity bytes: no such input reaches
// the buffer's end. So each input here is a script of a larger image:
//
//   bytes 0-2   the image's size, little-endian, modulo largest_image + 1
//   byte 3      how much each read hands out, by its low three bits: pieces[]
//   byte 4      the length of the header, at most what follows
//   then        the header, copied as it is, and the raster bytes, repeated
//               after it until the image has its size
//
// The header is any bytes, so the image can be plain or raw, and wrong
// anywhere; its size can end it anywhere, the end of the buffer too.
//
// The rows a pixel at a time and the plain round trip, which the PBM target
// also checks, are left out: they judge the encoder and yztopbm's plain
// writer, which do the same on every row of every size, and on images this
// large would make each run several times slower.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "byte_io.hpp"
#include "pbm_to_yz_checks.hpp"

namespace {

// Past twice the buffer, rows reach its end again after moving to its start.
constexpr size_t largest_image = 3 * read_buffer::whole_capacity;
constexpr size_t script_head = 5;
// 0 hands out all that is asked.
constexpr size_t pieces[] = {0, 1, 7, 1000, 4096, read_buffer::capacity - 1, read_buffer::capacity + 1,
                             read_buffer::whole_capacity - 1};

// Bytes in memory, handed out at most PIECE at a time, as a pipe hands out
// what a writer wrote in pieces.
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
    void unread(size_t count) override { next_ -= count; }

private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < script_head) return 0;
    const size_t wanted = (data[0] | data[1] << 8 | static_cast<size_t>(data[2]) << 16) % (largest_image + 1);
    const size_t piece = pieces[data[3] & 7];
    const size_t header = std::min(static_cast<size_t>(data[4]), size - script_head);
    const char* const text = reinterpret_cast<const char*>(data) + script_head;
    const std::string_view raster(text + header, size - script_head - header);
    std::string image(text, header);
    if (!raster.empty()) {
        image.reserve(std::max(wanted, header));
        while (image.size() < wanted) image.append(raster.substr(0, std::min(raster.size(), wanted - image.size())));
    }

    piece_source source(image, piece);
    const fuzz_run run = check_pbm_to_yz(image, source);
    if (run.succeeded) check_round_trip(run.output, false);
    return 0;
}
