// SPDX-License-Identifier: MIT
// The C library's three contexts as owning pointers, for the tests that use
// its header: each is freed by its own _free function.
#ifndef PBMTOYZ_TESTS_LIBRARY_CONTEXTS_HPP
#define PBMTOYZ_TESTS_LIBRARY_CONTEXTS_HPP

#include <memory>

#include "pbmtoyz.h"

struct free_encoder {
    void operator()(pbmtoyz_encoder* encoder) const { pbmtoyz_encoder_free(encoder); }
};
struct free_decoder {
    void operator()(pbmtoyz_decoder* decoder) const { pbmtoyz_decoder_free(decoder); }
};
struct free_reader {
    void operator()(pbmtoyz_pbm_reader* reader) const { pbmtoyz_pbm_reader_free(reader); }
};
using encoder_ptr = std::unique_ptr<pbmtoyz_encoder, free_encoder>;
using decoder_ptr = std::unique_ptr<pbmtoyz_decoder, free_decoder>;
using reader_ptr = std::unique_ptr<pbmtoyz_pbm_reader, free_reader>;

#endif
