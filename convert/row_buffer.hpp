// SPDX-License-Identifier: MIT
// The one row buffer of a conversion.
#ifndef PBMTOYZ_ROW_BUFFER_HPP
#define PBMTOYZ_ROW_BUFFER_HPP

#include <cstdlib>
#include <memory>

#include "core_status.hpp"

struct free_row {
    void operator()(unsigned char* row) const { std::free(row); }
};
using row_buffer = std::unique_ptr<unsigned char[], free_row>;

// A buffer of BYTES bytes for a row of PIXELS pixels, or null with *FAILURE
// filled; the message counts the pixels, as users know the image by them.
inline row_buffer allocate_row(int bytes, int pixels, core_failure* failure) {
    // malloc(0) may give null; one byte keeps an empty row valid.
    row_buffer row(static_cast<unsigned char*>(std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1)));
    if (row == nullptr)
        *failure = core_fail(core_error::out_of_memory, 0, "out of memory for a row of %d pixels", pixels);
    return row;
}

#endif
