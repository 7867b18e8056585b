// SPDX-License-Identifier: MIT
// Other kinds of file, told from their first bytes, for the words of a
// failure: "not a PBM image (it is a PNG image)". Here, beside the two
// conversions, since the PBM decoder's input may be a YZ bitmap and the YZ
// decoder's a PBM image; the programs and the library word a decoder's
// failure with it alike.
#ifndef PBMTOYZ_FILE_KIND_HPP
#define PBMTOYZ_FILE_KIND_HPP

#include <cstddef>

#include "core_status.hpp"

struct file_kind {
    const char* name;       // for messages: "a PNG image", "a PGM graymap, magic P5"
    bool pillow_makes_pbm;  // Pillow reads it and can make a PBM of it
};

// What the LENGTH bytes at START, the first of a file, say it is, or null
// for a kind not known here. A decoder keeps that start of an input that
// is not in its format (start(), start_size()).
const file_kind* file_kind_of(const unsigned char* start, std::size_t length);

// The kind of file that FAILURE is to name, or null: where FAILURE says
// that the input is not in the decoder's format (not_pbm, not_yz) and
// START, its first LENGTH bytes, tell the kind.
const file_kind* failed_file_kind(const core_failure& failure, const unsigned char* start, std::size_t length);

// FAILURE, with the kind named where it says that the input is not in the
// decoder's format (not_pbm, not_yz) and START tells the kind: "not a PBM
// image (it is a PNG image)", "not a YZ bitmap (it is a PBM image: use
// pbmtoyz to read it)". Any other failure comes back as it is, and so does
// one named already.
core_failure name_file_kind(const core_failure& failure, const unsigned char* start, std::size_t length);

#endif
