// SPDX-License-Identifier: MIT
// The YZ bitmap writer of the programs, over one default encoder that writes
// to standard output (the format is described in yz_format.hpp). The writer packs
// the bits it is given and knows nothing of rows: the caller supplies each
// row's pad bits. A failed write ends the run with a report.
#ifndef PBMTOYZ_YZ_WRITER_HPP
#define PBMTOYZ_YZ_WRITER_HPP

// Writes the header and resets the bit packer. Note the order: height first,
// then width, although the header holds the width first.
void yz_write_header(int height, int width);

// Adds one bit: 1 for the pixel value 1, 0 for any other value.
void yz_put_bit(unsigned char pixel);

// Writes BYTES packed bytes of body as they are, in one write, as 8 * BYTES
// calls of yz_put_bit with their bits would (the last byte is written, not
// kept pending). The bits given so far must end at a byte boundary.
void yz_put_row_packed(const unsigned char* packed, int bytes);

// Writes the pending byte and resets the bit packer.
void yz_emit_byte();

// Writes the last pending byte, if any bit is pending.
void yz_finish();

#endif
