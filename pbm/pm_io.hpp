// SPDX-License-Identifier: MIT
#ifndef PBM_PM_IO_HPP
#define PBM_PM_IO_HPP

// Size of each read from the input and of the standard output buffer. Both
// buffers fill up on a large image and barely on a small one; at 32 KiB the
// two together keep that difference in memory under 64 KiB, while the
// system calls stay few (64 reads for the largest raw image).
constexpr int pm_io_buffer_size = 32 * 1024;

#endif
