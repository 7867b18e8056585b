// SPDX-License-Identifier: MIT
// What the program layer's own files share.
#ifndef PBMTOYZ_PM_INTERNAL_HPP
#define PBMTOYZ_PM_INTERNAL_HPP

#include <cstddef>
#include <cstdio>

#include "byte_io.hpp"

// The input that a default decoder reads, so that pm_close gives back what
// it read ahead: GIVE_BACK does that and forgets the input. The decoders
// register themselves, so that a program that reads only one format links
// only that format's decoder.
void pm_bind_input(FILE* file, void (*give_back)());

// What the first bytes of a file say it is, for messages ("a PNG image",
// "a PGM graymap, magic P5"), or null for a kind this layer does not know.
const char* pm_file_kind(const unsigned char* start, std::size_t length);

// Where the programs write their image: standard output, through a buffer
// that pm_finish_output flushes (and a fatal report too, so that what was
// written before a failure goes out), or the stream of pm_set_output.
byte_sink& pm_output_sink();

class yz_encoder;

// The default encoder, started over for a new bitmap on pm_output_sink(),
// that the writer's operations (yz_writer.hpp) go on with.
yz_encoder& pm_start_writing();

#endif
