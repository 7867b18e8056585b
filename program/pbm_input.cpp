// SPDX-License-Identifier: MIT
// The conversion of pbmtoyz, over the default PBM decoder and YZ encoder.
#include <memory>

#include "convert.hpp"
#include "pbm_decoder.hpp"
#include "pm.hpp"
#include "pm_internal.hpp"
#include "pm_testing.hpp"
#include "yz_encoder.hpp"

namespace {

// The input being read: one image at a time; each conversion starts over
// with a new stream.
std::unique_ptr<descriptor_source> input_source;
std::unique_ptr<pbm_decoder> decoder;
std::unique_ptr<yz_encoder> encoder;

void return_read_ahead() { decoder->return_read_ahead(); }

}  // namespace

pbm_decoder& pm_start_pbm_input(FILE* file) {
    const int descriptor = pm_input_descriptor(file);
    decoder.reset();
    input_source = std::make_unique<descriptor_source>(descriptor);
    decoder = std::make_unique<pbm_decoder>(*input_source);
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
    encoder = std::make_unique<yz_encoder>(pm_output_sink());
    return *encoder;
}

void pm_pbm_to_yz(FILE* input) {
    pbm_decoder& reader = pm_start_pbm_input(input);
    core_failure failure;
    if (!pbm_to_yz(reader, pm_start_yz_output(), &failure)) pm_report_pbm_failure(failure);
}
