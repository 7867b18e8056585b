// SPDX-License-Identifier: MIT
#include "file_kind.hpp"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "decoder_state.hpp"
#include "yz_format.hpp"

namespace {

// A kind is named only on its whole signature, so that a text that happens
// to begin with the same letters ("BMW", "P5 notes") is not called an image.
// The start of the input is at START, LENGTH bytes; each test says whether
// it begins with the kind's signature.

bool begins_with(const unsigned char* start, std::size_t length, const char* signature, std::size_t size) {
    return length >= size && std::memcmp(start, signature, size) == 0;
}

// A portable anymap's magic number is 'P' and a digit, and white space or
// a comment must follow it.
bool anymap(const unsigned char* start, std::size_t length, char digit) {
    return length >= 3 && start[0] == 'P' && start[1] == digit && (std::isspace(start[2]) != 0 || start[2] == '#');
}

bool plain_pbm(const unsigned char* start, std::size_t length) { return anymap(start, length, '1'); }
bool raw_pbm(const unsigned char* start, std::size_t length) { return anymap(start, length, '4'); }
bool plain_pgm(const unsigned char* start, std::size_t length) { return anymap(start, length, '2'); }
bool raw_pgm(const unsigned char* start, std::size_t length) { return anymap(start, length, '5'); }
bool plain_ppm(const unsigned char* start, std::size_t length) { return anymap(start, length, '3'); }
bool raw_ppm(const unsigned char* start, std::size_t length) { return anymap(start, length, '6'); }
bool pam(const unsigned char* start, std::size_t length) { return anymap(start, length, '7'); }

bool png(const unsigned char* start, std::size_t length) { return begins_with(start, length, "\x89PNG\r\n\x1A\n", 8); }

bool gif(const unsigned char* start, std::size_t length) {
    return begins_with(start, length, "GIF87a", 6) || begins_with(start, length, "GIF89a", 6);
}

bool jpeg(const unsigned char* start, std::size_t length) { return begins_with(start, length, "\xFF\xD8\xFF", 3); }

bool tiff(const unsigned char* start, std::size_t length) {
    return begins_with(start, length, "II*\0", 4) || begins_with(start, length, "MM\0*", 4);
}

// A BMP file's own magic number is only "BM". Its file header goes on with
// the file's size, four reserved bytes that are zero, and where the pixels
// start; the header after it begins with its own size, one of those that
// the versions of the format have.
constexpr std::size_t bmp_signature_length = 18;
static_assert(bmp_signature_length <= decoder_state::start_length, "the decoders keep enough of the start");

bool bmp(const unsigned char* start, std::size_t length) {
    if (length < bmp_signature_length || start[0] != 'B' || start[1] != 'M') return false;
    if ((start[6] | start[7] | start[8] | start[9]) != 0) return false;
    const std::uint32_t info_size =
        start[14] | start[15] << 8 | start[16] << 16 | static_cast<std::uint32_t>(start[17]) << 24;
    for (const std::uint32_t size : {12, 16, 40, 52, 56, 64, 108, 124})
        if (info_size == size) return true;
    return false;
}

// The magic number, four dimension digits and the depth digit of one bit
// a pixel, which is what yztopbm reads.
bool yz(const unsigned char* start, std::size_t length) {
    if (length < 7 || start[0] != yz_magic[0] || start[1] != yz_magic[1]) return false;
    for (int i = 2; i < 6; ++i)
        if (start[i] < yz_digit_zero || start[i] > yz_digit_highest) return false;
    return start[6] == yz_digit(yz_depth_one_bit);
}

}  // namespace

const file_kind* file_kind_of(const unsigned char* start, std::size_t length) {
    // The kinds of file people mix up: the two directions of this package,
    // the other portable anymaps, and the common image formats. Pillow
    // reads the images and all the anymaps but PAM; a PBM needs no making.
    static const struct {
        bool (*is)(const unsigned char* start, std::size_t length);
        file_kind kind;
    } kinds[] = {
        {plain_pbm, {"a PBM image: use pbmtoyz to read it", false}},
        {raw_pbm, {"a PBM image: use pbmtoyz to read it", false}},
        {plain_pgm, {"a PGM graymap, magic P2", true}},
        {raw_pgm, {"a PGM graymap, magic P5", true}},
        {plain_ppm, {"a PPM pixmap, magic P3", true}},
        {raw_ppm, {"a PPM pixmap, magic P6", true}},
        {pam, {"a PAM image, magic P7", false}},
        {png, {"a PNG image", true}},
        {gif, {"a GIF image", true}},
        {jpeg, {"a JPEG image", true}},
        {tiff, {"a TIFF image", true}},
        {bmp, {"a BMP image", true}},
        {yz, {"a YZ bitmap: use yztopbm to read it", false}},
    };
    for (const auto& k : kinds)
        if (k.is(start, length)) return &k.kind;
    return nullptr;
}

namespace {

// The words of a decoder that found its input not in its format, or null.
const char* not_ours(core_error error) {
    if (error == core_error::not_pbm) return "not a PBM image";
    if (error == core_error::not_yz) return "not a YZ bitmap";
    return nullptr;
}

}  // namespace

const file_kind* failed_file_kind(const core_failure& failure, const unsigned char* start, std::size_t length) {
    return not_ours(failure.error) != nullptr ? file_kind_of(start, length) : nullptr;
}

core_failure name_file_kind(const core_failure& failure, const unsigned char* start, std::size_t length) {
    const file_kind* kind = failed_file_kind(failure, start, length);
    if (kind == nullptr) return failure;
    core_failure named = failure;
    named.message = std::string(not_ours(failure.error)) + " (it is " + kind->name + ")";
    return named;
}
