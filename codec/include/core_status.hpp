// SPDX-License-Identifier: MIT
// How the core reports a failure: every call of a context returns whether
// it succeeded, and a context that failed keeps the first failure and
// refuses further work, so a caller may check once at the end.
#ifndef PBMTOYZ_CORE_STATUS_HPP
#define PBMTOYZ_CORE_STATUS_HPP

#include <cstdarg>
#include <cstddef>
#include <string>

// What went wrong, for a caller that acts on the kind. The message says the
// rest.
enum class core_error {
    none,
    read_failed,     // the source failed; system_error holds the reason
    write_failed,    // the sink failed; system_error holds the reason
    truncated,       // the input ended before the image did
    not_pbm,         // no PBM magic number at the start
    bad_pbm,         // a PBM header or raster that breaks the format
    not_yz,          // no YZ magic number at the start
    bad_yz,          // a YZ header that breaks the format
    too_large,       // a dimension the YZ header cannot hold
    over_limit,      // a dimension past the limit the caller set
    out_of_memory,
    misuse,          // a call out of order: a row past the image, a packed row off a byte boundary
};

struct core_failure {
    core_error error = core_error::none;
    int system_error = 0;  // errno of a failed read or write, else 0
    // Lower case, naming what and where ("premature end of file in row 2 of
    // 40"), without the program's name or the file's: the caller knows those.
    std::string message;
};

// FORMAT filled in from ARGS, however long the result: the one place that
// turns a printf format into a string, for the core's messages and the
// programs' alike.
std::string core_format_v(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The failure of ERROR, with FORMAT filled in from the arguments.
core_failure core_fail(core_error error, int system_error, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
core_failure core_fail_v(core_error error, int system_error, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Keeps in *KEPT the failure of ERROR with FORMAT filled in, unless *KEPT
// holds one already: the first failure is the one that counts, since what
// follows from it (a failed read ends the input) is not news. Returns false,
// for a caller to return.
bool core_keep_first(core_failure* kept, core_error error, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// A sink that failed with the system's error number ERROR: "write error:
// No space left on device".
core_failure core_write_failure(int error);

// A byte as messages show it: 'x' when printable, else "byte 0x1F";
// core_end_of_file shows as "end of file".
constexpr int core_end_of_file = -1;
std::string core_shown_byte(int c);

// The first two bytes of an input as messages show them: "'h', 'e'",
// "byte 0x89, 'P'" or "'P', end of file".
std::string core_first_two_bytes(const unsigned char* start, std::size_t length);

#endif
