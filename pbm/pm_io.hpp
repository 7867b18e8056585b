// SPDX-License-Identifier: MIT
// What the library's own files share: the input's buffering and the way
// messages show bytes.
#ifndef PBM_PM_IO_HPP
#define PBM_PM_IO_HPP

#include <cstdio>

// Size of each read from the input and of the standard output buffer. Both
// buffers fill up on a large image and barely on a small one; at 32 KiB the
// two together keep that difference in memory under 64 KiB, while the
// system calls stay few (64 reads for the largest raw image).
constexpr int pm_io_buffer_size = 32 * 1024;

// A byte as messages show it: 'x' when printable, else "byte 0x1F";
// pm_end_of_file shows as "end of file". The text lasts until the next call.
constexpr int pm_end_of_file = -1;
const char* pm_shown_byte(int c);

// When FILE is the PBM reader's input, moves its offset back over what was
// read ahead of the image, forgets the stream and returns true.
bool pbm_give_back_read_ahead(FILE* file);

#endif
