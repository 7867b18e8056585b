// SPDX-License-Identifier: MIT
#include "fuzz_support.hpp"

#include "byte_io.hpp"
#include "convert.hpp"

namespace {

// A failure must say what it is.
void check_failure(bool succeeded, const core_failure& failure) {
    if (succeeded) return;
    // Both parts are required: an error code with an empty message aborts the run just as a
    // message with no code does.
    if (failure.error == core_error::none || failure.message.empty()) fuzz_fail("a failure without a reason");
}

}  // namespace

// Runs the overload below on a memory_source that lives until it returns.
fuzz_run fuzz_pbm_to_yz(const std::uint8_t* data, std::size_t size) {
    memory_source source(data, size);
    return fuzz_pbm_to_yz(source);
}

fuzz_run fuzz_pbm_to_yz(byte_source& source) {
    pbm_decoder decoder(source);
    memory_sink sink;
    yz_encoder encoder(sink);
    core_failure failure;
    fuzz_run run;
    run.succeeded = pbm_to_yz(decoder, encoder, &failure);
    check_failure(run.succeeded, failure);
    decoder.return_read_ahead();
    // Taken after a failure too, so output then holds whatever reached the sink before the
    // conversion stopped.
    run.output = sink.bytes();
    return run;
}

fuzz_run fuzz_yz_to_pbm(const std::uint8_t* data, std::size_t size, bool plain) {
    memory_source source(data, size);
    yz_decoder decoder(source);
    memory_sink sink;
    core_failure failure;
    fuzz_run run;
    // No encoder stands between here: yz_to_pbm takes the sink itself.
    run.succeeded = yz_to_pbm(decoder, sink, plain, &failure);
    check_failure(run.succeeded, failure);
    decoder.return_read_ahead();
    run.output = sink.bytes();
    return run;
}
