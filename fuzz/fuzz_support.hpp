// SPDX-License-Identifier: MIT
// What both fuzz targets share: inputs as streams, runs kept in-process, and
// captured output.
#ifndef PBMTOYZ_FUZZ_FUZZ_SUPPORT_HPP
#define PBMTOYZ_FUZZ_FUZZ_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Reports a broken check and aborts, which the fuzzer records as a finding.
[[noreturn]] void fuzz_fail(const char* what);

// Aborts unless GOT equals WANT, naming WHAT, both sizes and the first
// offset where they part.
void fuzz_require_equal(const std::string& got, const std::string& want, const char* what);

// A readable stream with a real descriptor (the readers want one) that
// holds DATA.
FILE* fuzz_stream_holding(const std::uint8_t* data, size_t size);

// One run of a conversion: the library's fatal reports come back as a
// failed run instead of ending the process, and the output is captured.
struct fuzz_run {
    bool succeeded = false;
    std::string output;
};

// Runs CONVERT on a stream holding DATA; CONVERT must leave the stream open.
template <class Convert>
fuzz_run fuzz_convert(const std::uint8_t* data, size_t size, const char* program, Convert convert);

template <class Convert>
fuzz_run fuzz_convert(const std::string& data, const char* program, Convert convert) {
    return fuzz_convert(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), program, convert);
}

// What fuzz_convert needs from the library, kept out of the template.
void fuzz_begin_run(const char* program, FILE** output);
void fuzz_close_input(FILE* input);
std::string fuzz_end_run(FILE* output);

struct fuzz_run_ended {
    int status;
};

template <class Convert>
fuzz_run fuzz_convert(const std::uint8_t* data, size_t size, const char* program, Convert convert) {
    FILE* output = nullptr;
    fuzz_begin_run(program, &output);
    FILE* input = fuzz_stream_holding(data, size);
    fuzz_run run;
    try {
        convert(input);
        run.succeeded = true;
    } catch (const fuzz_run_ended& ended) {
        if (ended.status == 0) fuzz_fail("a failure ended with status 0");
    }
    fuzz_close_input(input);
    run.output = fuzz_end_run(output);
    return run;
}

#endif
