// SPDX-License-Identifier: MIT
// The conversion of yztopbm, over one default decoder.
#include "convert.hpp"
#include "pm.hpp"
#include "pm_internal.hpp"
#include "yz_decoder.hpp"

namespace {

// Plain pointers, as in pbm_input.cpp: nothing to destroy at exit.
descriptor_source* input_source = nullptr;
yz_decoder* decoder = nullptr;

void return_read_ahead() { decoder->return_read_ahead(); }

}  // namespace

void pm_yz_to_pbm(FILE* input, bool plain) {
    const int descriptor = pm_input_descriptor(input);
    delete decoder;
    decoder = nullptr;
    delete input_source;
    input_source = new descriptor_source(descriptor);
    decoder = new yz_decoder(*input_source);
    pm_set_input(input, return_read_ahead);

    core_failure failure;
    if (yz_to_pbm(*decoder, pm_output_sink(), plain, &failure)) return;
    // What was read ahead goes back to the input after a failure too, so that
    // a file shared with the next reader is left where the failure was.
    decoder->return_read_ahead();
    pm_report_input_failure(failure, decoder->start(), decoder->start_size(),
                            "Pillow makes a PBM of it without yztopbm, for instance:", " > image.pbm");
}
