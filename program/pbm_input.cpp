// SPDX-License-Identifier: MIT
// The conversion of pbmtoyz, over the default PBM decoder and YZ encoder.
#include "convert.hpp"
#include "pbm_decoder.hpp"
#include "pm.hpp"
#include "pm_internal.hpp"
#include "pm_testing.hpp"
#include "yz_encoder.hpp"

namespace {

// The input being read: one image at a time; each conversion starts over
// with a new stream. Plain pointers rather than std::unique_ptr: their
// destructors would be registered before main and run at exit, to free what
// the exit frees anyway.
descriptor_source* input_source = nullptr;
pbm_decoder* decoder = nullptr;
yz_encoder* encoder = nullptr;

void return_read_ahead() { decoder->return_read_ahead(); }

}  // namespace

pbm_decoder& pm_start_pbm_input(FILE* file) {
    const int descriptor = pm_input_descriptor(file);
    delete decoder;
    decoder = nullptr;
    delete input_source;
    input_source = new descriptor_source(descriptor);
    decoder = new pbm_decoder(*input_source);
    pm_set_input(file, return_read_ahead);
    return *decoder;
}

void pm_report_pbm_failure(const core_failure& failure) {
    // What was read ahead goes back to the input after a failure too, so that
    // a file shared with the next reader is left where the failure was.
    decoder->return_read_ahead();
    pm_report_input_failure(failure, decoder->start(), decoder->start_size(),
                            "To convert it, make a PBM of it first, for instance with Pillow:", " | pbmtoyz");
}

yz_encoder& pm_start_yz_output() {
    delete encoder;
    encoder = new yz_encoder(pm_output_sink());
    return *encoder;
}

void pm_pbm_to_yz(FILE* input) {
    pbm_decoder& reader = pm_start_pbm_input(input);
    core_failure failure;
    if (!pbm_to_yz(reader, pm_start_yz_output(), &failure)) pm_report_pbm_failure(failure);
}
