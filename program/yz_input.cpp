// SPDX-License-Identifier: MIT
// The conversion of yztopbm, over one default decoder.
#include <memory>

#include "convert.hpp"
#include "pm.hpp"
#include "pm_internal.hpp"
#include "yz_decoder.hpp"

namespace {

std::unique_ptr<descriptor_source> input_source;
std::unique_ptr<yz_decoder> decoder;

void return_read_ahead() { decoder->return_read_ahead(); }

}  // namespace

void pm_yz_to_pbm(FILE* input, bool plain) {
    const int descriptor = pm_input_descriptor(input);
    decoder.reset();
    input_source = std::make_unique<descriptor_source>(descriptor);
    decoder = std::make_unique<yz_decoder>(*input_source);
    pm_set_input(input, return_read_ahead);

    core_failure failure;
    if (yz_to_pbm(*decoder, pm_output_sink(), plain, &failure)) return;
    // What was read ahead goes back to the input after a failure too, so that
    // a file shared with the next reader is left where the failure was.
    decoder->return_read_ahead();
    pm_report_input_failure(failure, decoder->start(), decoder->start_size(),
                            "Pillow makes a PBM of it without yztopbm, for instance:", " > image.pbm");
}
