/* SPDX-License-Identifier: MIT */
/* The public header, compiled as C99 with every warning an error: it must
 * hold no C++, no extension and nothing a C compiler warns of. */
#include "pbmtoyz.h"

int pbmtoyz_header_is_c99(void);

int pbmtoyz_header_is_c99(void) {
    pbmtoyz_dimensions dimensions = {1, 1};
    pbmtoyz_read_function read = 0;
    pbmtoyz_write_function write = 0;
    (void)read;
    (void)write;
    return (int)pbmtoyz_yz_size(&dimensions) + PBMTOYZ_OK + PBMTOYZ_ROW_BYTES;
}
