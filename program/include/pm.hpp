// SPDX-License-Identifier: MIT
// The program layer: what both programs share of being a Unix filter. The
// command line with --help and --version, the input stream, messages on
// standard error and exit statuses; and the two conversions, over one
// default context each.
//
// Every operation either succeeds or reports the problem on standard error
// and ends the run, so callers check no results. The core underneath
// (pbm_decoder.hpp, yz_encoder.hpp, yz_decoder.hpp, convert.hpp) reports
// instead, and never prints or exits.
#ifndef PBMTOYZ_PM_HPP
#define PBMTOYZ_PM_HPP

#include <cstdio>

struct core_failure;

// What a program tells the layer about itself, through pm_set_program.
struct pm_flag {
    const char* name;  // the whole argument, "--plain"
    bool* value;       // set to true when the argument is given
    const char* help;  // one line for --help
};

struct pm_program_info {
    const char* name;      // used as the first word of every message
    const char* package;   // the package it belongs to, for --version
    const char* version;
    const char* notice;    // copyright and licence lines, for --version
    const char* synopsis;  // operands, as in "usage: NAME SYNOPSIS"
    int operands;          // the most operands it takes; pm_usage names the first one past them
    const char* summary;   // what the program does, for --help
    const pm_flag* flags;  // the program's own options, ended by {nullptr, nullptr, nullptr}
};

// Names the program in every message, --help and --version. Call it before
// pbm_init; PROGRAM must outlive the run.
void pm_set_program(const pm_program_info& program);

// The whole run of a filter, the steps of main: names PROGRAM, takes the
// options out of the command line (pbm_init), refuses more than one operand
// (pm_usage), opens the operand or takes standard input, CONVERTs it to
// standard output, closes the input, finishes the output, and exits 0.
[[noreturn]] void pm_run(int argc, char** argv, const pm_program_info& program, void (*convert)(FILE* input));

// Exit statuses of both programs.
constexpr int pm_exit_failure = 1;  // bad input, a read or a write failure
constexpr int pm_exit_usage = 2;    // wrong usage

// Takes the options out of the argument vector: --help and --version (which
// answer and end the run), "--" (end of options) and the program's own flags.
// Any other argument that starts with '-', except a lone "-", is a usage
// error. Afterwards *argc and argv hold the program name and the operands.
void pbm_init(int* argc, char** argv);

// Reports the correct usage on standard error and ends the run.
[[noreturn]] void pm_usage(const char* synopsis);

// Opens NAME for reading; "-" stands for standard input. Later messages name
// the file, from NAME itself, which must last until the run ends (the
// programs pass an argument of main's).
FILE* pm_openr(const char* name);

// Closes FILE, standard input included. Where FILE can seek, its offset is
// left just after what the program read, so that whoever reads the same
// descriptor next starts there; from a pipe, bytes after the image may have
// been consumed.
void pm_close(FILE* file);

// The stream of the programs' output: standard output. The image goes to
// its descriptor through a buffer of the layer's own, which waits on a
// non-blocking output that is full; --help and --version go through stdio.
FILE* pm_output();

// Flushes and closes the output, the image's buffer and the stream; if any
// write to it failed, ends the run with a report. Call it once the whole
// output has been written.
void pm_finish_output();

// The conversions of the two programs, from INPUT to standard output, each
// the whole image: the header, every row, as they are read. INPUT stays
// open. Bad input, or a failed write, ends the run with a report.
void pm_pbm_to_yz(FILE* input);
void pm_yz_to_pbm(FILE* input, bool plain);

// Fatal reports. pm_error names the input ("NAME: FILE: message") and ends the
// run with pm_exit_failure; pm_fail names only the program.
[[noreturn]] void pm_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void pm_fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Reports FAILURE, from the core, as one of the above: a failed write names
// standard output, a call out of order is an internal error, the rest name
// the input.
[[noreturn]] void pm_report(const core_failure& failure);

#endif
