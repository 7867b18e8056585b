// SPDX-License-Identifier: MIT
// Fuzz target: the C interface's PBM reader (pbmtoyz_pbm_reader_*) and the
// one-call conversion over it (pbmtoyz_convert), on arbitrary bytes, the
// last four of them options (fuzz_read_setup in library_fuzz.hpp; bit 5 of
// option 2: the conversion writes through a callback, else into memory).
// Judged against the plain model of the PBM grammar (pbm_model.hpp): the
// header's status and dimensions, each row and the status of the row where
// the input fails; the conversion's status, the context whose message says
// why, and its YZ bytes, after a failure too. A read callback that fails
// fails the call that needed its bytes with PBMTOYZ_ERROR_READ; EINTR and
// EAGAIN are retried. Failures stick.
#include <cstdint>
#include <memory>
#include <string>

#include "library_fuzz.hpp"
#include "pbm_model.hpp"

namespace {

void check_conversion(std::string_view body, const read_setup& setup, bool write_callback,
                      const read_expectation& want) {
    const std::unique_ptr<pbmtoyz_pbm_reader, void (*)(pbmtoyz_pbm_reader*)> reader(pbmtoyz_pbm_reader_new(),
                                                                                    pbmtoyz_pbm_reader_free);
    const std::unique_ptr<pbmtoyz_encoder, void (*)(pbmtoyz_encoder*)> encoder(pbmtoyz_encoder_new(),
                                                                              pbmtoyz_encoder_free);
    if (!reader || !encoder) fuzz_fail("no context");
    piece_reader source(body, setup.largest_piece, setup.retries, setup.fail_at, setup.seed);
    int status = setup.callback ? pbmtoyz_pbm_reader_set_callback(reader.get(), &piece_reader::read, &source)
                                : pbmtoyz_pbm_reader_set_buffer(reader.get(), body.data(), body.size());
    fuzz_require_status(status, PBMTOYZ_OK, "setting the input", pbmtoyz_pbm_reader_message(reader.get()));
    if (setup.limits.width >= 0 || setup.limits.height >= 0) {
        status = pbmtoyz_pbm_reader_set_limits(reader.get(), setup.limits.width >= 0 ? setup.limits.width : INT_MAX,
                                               setup.limits.height >= 0 ? setup.limits.height : INT_MAX);
        fuzz_require_status(status, PBMTOYZ_OK, "setting the limits", pbmtoyz_pbm_reader_message(reader.get()));
    }

    // What the conversion must write, and which context must say why it failed.
    int want_status = want.header_status;
    std::string want_yz;
    bool reader_says = true;
    if (want.header_status == PBMTOYZ_OK && !want.rows_known) {
        want_status = PBMTOYZ_ERROR_TOO_LARGE;
        reader_says = false;
    } else if (want.header_status == PBMTOYZ_OK) {
        want_status = want.row_status;
        want_yz = model::yz_header(want.width, want.height) + want.rows;
    }
    const pbmtoyz_dimensions dimensions = {want.width, want.height};
    // Room for the whole bitmap where it fits a YZ header, exactly.
    const std::size_t capacity = want.rows_known ? pbmtoyz_yz_size(&dimensions) : 0;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity]);
    failing_writer writer(SIZE_MAX);
    status = write_callback ? pbmtoyz_encoder_set_callback(encoder.get(), &failing_writer::write, &writer)
                            : pbmtoyz_encoder_set_buffer(encoder.get(), buffer.get(), capacity);
    fuzz_require_status(status, PBMTOYZ_OK, "setting the output", pbmtoyz_encoder_message(encoder.get()));

    status = pbmtoyz_convert(reader.get(), encoder.get());
    const bool header_failed_reading = status == PBMTOYZ_ERROR_READ && want.header_may_fail_reading &&
                                       pbmtoyz_encoder_size(encoder.get()) == 0;
    if (header_failed_reading) {
        want_status = status;
        want_yz.clear();
        reader_says = true;
    }
    const char* const message =
        reader_says ? pbmtoyz_pbm_reader_message(reader.get()) : pbmtoyz_encoder_message(encoder.get());
    fuzz_require_status(status, want_status, "the conversion", message, want.reason);
    // The message of whichever failed, found in one place.
    if (std::string(pbmtoyz_convert_message(reader.get(), encoder.get())) != (status == PBMTOYZ_OK ? "" : message))
        fuzz_fail("pbmtoyz_convert_message is not the message of the context that failed");
    const std::string written = write_callback ? writer.bytes
                                               : std::string(reinterpret_cast<const char*>(buffer.get()),
                                                             pbmtoyz_encoder_size(encoder.get()));
    if (pbmtoyz_encoder_size(encoder.get()) != written.size()) fuzz_fail("the encoder's size is not what it wrote");
    fuzz_require_equal(written, want_yz,
                       status == PBMTOYZ_OK ? "the conversion's YZ bytes are not the model's"
                                            : "after a failure, the output is not the model's header and complete rows");
    const auto again = [&] { return pbmtoyz_convert(reader.get(), encoder.get()); };
    if (status == PBMTOYZ_OK) {
        status = again();
        fuzz_require_status(status, PBMTOYZ_ERROR_ARGUMENT, "a second conversion over the same contexts",
                            pbmtoyz_pbm_reader_message(reader.get()));
        reader_says = true;
    }
    const auto says = [&] {
        return std::string(reader_says ? pbmtoyz_pbm_reader_message(reader.get())
                                       : pbmtoyz_encoder_message(encoder.get()));
    };
    fuzz_require_sticky(status, again, says, "the conversion again after it failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fuzz_input input = fuzz_split(data, size);
    const model::pbm_outcome outcome = model::read_pbm(input.body);
    const read_setup setup = fuzz_read_setup(input, outcome.width, outcome.height);
    const read_expectation want = expect_read_failure(input.body, setup.fail_at, setup.limits, expect_pbm);
    fuzz_check_reading(fuzz_pbm_reader_calls, input.body, setup, want);
    check_conversion(input.body, setup, (input.option[2] & 32) != 0, want);
    return 0;
}
