// SPDX-License-Identifier: MIT
// What the program layer's own files share.
#ifndef PBMTOYZ_PM_INTERNAL_HPP
#define PBMTOYZ_PM_INTERNAL_HPP

#include <cstddef>
#include <cstdio>
#include <string>

#include "byte_io.hpp"
#include "core_status.hpp"

// The input that a default decoder reads, so that pm_close returns to it
// what the decoder read ahead, through RETURN_READ_AHEAD. The decoders
// register themselves, so that a program that reads only one format links
// only that format's decoder.
void pm_set_input(FILE* file, void (*return_read_ahead)());

// The lines that follow a message naming a kind Pillow makes a PBM of: the
// INTRODUCTION, then a command line that makes a PBM of the file with
// Pillow, ending with AFTER_IMAGE (" | pbmtoyz").
std::string pm_pillow_hint(const char* introduction, const char* after_image);

// Reports that memory ran out, naming the program, and ends the run. It
// needs no memory itself: pm_run makes it the new handler, which operator
// new calls when it finds none.
[[noreturn]] void pm_out_of_memory();

// What a default decoder reads: the descriptor of FILE; an internal error
// ends the run when it has none.
int pm_input_descriptor(FILE* file);

// Reports FAILURE of a default decoder, as pm_report does; but when the input
// is not of the format the program reads and START, its first bytes, tell
// its kind, the message names it, as the library's does (name_file_kind in
// file_kind.hpp: "not a PBM image (it is a PNG image)"), with a Pillow
// command after HINT_INTRODUCTION, ending with HINT_AFTER_IMAGE, where
// Pillow makes a PBM of it.
[[noreturn]] void pm_report_input_failure(const core_failure& failure, const unsigned char* start,
                                          std::size_t length, const char* hint_introduction,
                                          const char* hint_after_image);

// Where the programs write their image: standard output, through a buffer
// that pm_finish_output flushes (and a fatal report too, so that what was
// written before a failure goes out), or the stream of pm_set_output.
byte_sink& pm_output_sink();

#endif
