// SPDX-License-Identifier: MIT
// Fuzz target: the C interface's YZ decoder (pbmtoyz_decoder_*) and the
// whole-image decoding in one call (pbmtoyz_decode), on arbitrary bytes, the
// last four of them options (fuzz_read_setup in library_fuzz.hpp; bit 5 of
// option 2: pbmtoyz_decode is given one byte less than the image needs).
// Judged against the plain model of the YZ format (yz_model.hpp): the
// header's status and dimensions, each row and the status of the row where
// the input fails. A read callback that fails fails the call that needed its
// bytes with PBMTOYZ_ERROR_READ; EINTR and EAGAIN are retried. Failures stick.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "library_fuzz.hpp"
#include "yz_model.hpp"

namespace {

// pbmtoyz_decode on the bytes in memory, with the same limits and layout.
void check_decode(std::string_view body, const read_setup& setup, bool short_by_one) {
    const read_expectation want = expect_yz(body, setup.limits);
    const std::size_t row_size = pbmtoyz_row_size(want.width, setup.layout);
    std::size_t capacity = row_size * static_cast<std::size_t>(want.height);
    const bool short_buffer = short_by_one && capacity > 0;
    if (short_buffer) --capacity;
    // Exactly the capacity, so that the sanitizer sees a byte written past it.
    const std::unique_ptr<unsigned char[]> pixels(new unsigned char[capacity]);
    pbmtoyz_dimensions dimensions = {-1, -1};
    // No room at all may be given as a null pointer.
    const int status = pbmtoyz_decode(body.data(), body.size(),
                                      setup.limits.width >= 0 ? setup.limits.width : PBMTOYZ_MAX_DIMENSION,
                                      setup.limits.height >= 0 ? setup.limits.height : PBMTOYZ_MAX_DIMENSION,
                                      &dimensions, capacity > 0 ? pixels.get() : nullptr, capacity, setup.layout);
    const int want_status = want.header_status != PBMTOYZ_OK ? want.header_status
                            : short_buffer                  ? PBMTOYZ_ERROR_BUFFER_FULL
                                                            : want.row_status;
    fuzz_require_status(status, want_status, "pbmtoyz_decode", "", want.reason);

    // The same with its message, which is "" exactly when it succeeds.
    const std::unique_ptr<unsigned char[]> again(new unsigned char[capacity]);
    pbmtoyz_dimensions again_dimensions = {-1, -1};
    char message[256];
    const int again_status = pbmtoyz_decode_with_message(
        body.data(), body.size(), setup.limits.width >= 0 ? setup.limits.width : PBMTOYZ_MAX_DIMENSION,
        setup.limits.height >= 0 ? setup.limits.height : PBMTOYZ_MAX_DIMENSION, &again_dimensions,
        capacity > 0 ? again.get() : nullptr, capacity, setup.layout, message, sizeof message);
    fuzz_require_status(again_status, status, "pbmtoyz_decode_with_message, against pbmtoyz_decode", message);
    if ((again_status == PBMTOYZ_OK) != (message[0] == '\0'))
        fuzz_fail("pbmtoyz_decode_with_message's message is empty on failure, or not on success");
    if (capacity > 0 && std::memcmp(again.get(), pixels.get(), capacity) != 0 && status == PBMTOYZ_OK)
        fuzz_fail("pbmtoyz_decode_with_message decodes other pixels than pbmtoyz_decode");

    // The header's dimensions alone, which no limit applies to: the model's
    // for the header with no limits.
    const read_expectation header_only = expect_yz(body, fuzz_limits{});
    pbmtoyz_dimensions header = {-1, -1};
    const int header_status = pbmtoyz_yz_dimensions(body.data(), body.size(), &header);
    fuzz_require_status(header_status, header_only.header_status, "pbmtoyz_yz_dimensions", "", header_only.reason);
    if (header_status == PBMTOYZ_OK && (header.width != header_only.width || header.height != header_only.height))
        fuzz_fail("pbmtoyz_yz_dimensions gives other dimensions than the model's");

    if (want.header_status != PBMTOYZ_OK || short_buffer) return;
    if (dimensions.width != want.width || dimensions.height != want.height)
        fuzz_fail("pbmtoyz_decode's dimensions are not the model's");
    const std::size_t packed_size = pbmtoyz_row_size(want.width, PBMTOYZ_ROW_PACKED);
    for (int y = 0; y < want.rows_read; ++y)
        fuzz_require_row(pixels.get() + static_cast<std::size_t>(y) * row_size, want.width, setup.layout,
                         std::string_view(want.rows).substr(static_cast<std::size_t>(y) * packed_size, packed_size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fuzz_input input = fuzz_split(data, size);
    const model::yz_outcome outcome = model::read_yz(input.body, model::pbm_kind::raw);
    const read_setup setup = fuzz_read_setup(input, outcome.width, outcome.height);
    fuzz_check_reading(fuzz_decoder_calls, input.body, setup,
                       expect_read_failure(input.body, setup.fail_at, setup.limits, expect_yz));
    check_decode(input.body, setup, (input.option[2] & 32) != 0);
    return 0;
}
