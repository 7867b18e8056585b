// SPDX-License-Identifier: MIT
// Fuzz target: the C interface's YZ encoder (pbmtoyz_encoder_*, and
// pbmtoyz_encode for the whole image), then the bitmap decoded back. The
// input is
//
//   bytes 0-1   the width, 2-3 the height: 16-bit signed, least significant
//               byte first, so that negative and too large ones come too
//   then        the rows, as many whole ones as there are bytes for, in the
//               layout of option 2 (fewer than the height leave rows missing)
//   last four   options:
//     option 0  bit 0: the encoder writes through a callback (else into
//               memory); bits 1-2: its room: 0 the bitmap's size exactly, 1
//               more than enough, 2 and 3 as many bytes as option 1 and bits
//               0-3 of option 2 say, modulo the bitmap's size + 1; bit 3:
//               EINTR and EAGAIN from the callback that reads the bitmap back
//     option 2  bit 4: rows given one byte per pixel (else packed, the pad bits
//               anything); bit 5: rows read back one byte per pixel; bit 6:
//               read back with pbmtoyz_decode (else a decoder); bit 7: the
//               decoder reads through a callback
//     option 3  bits 0-5: the decoder's limits, as fuzz_read_setup takes
//               them; bits 6-7: the callback's largest piece
//
// Judged against the plain models: the bytes written are those the PBM model
// makes of the same pixels in a raw PBM image (pbm_model.hpp), after a
// failure too; every call's status is the one due (a room too small fails
// with PBMTOYZ_ERROR_BUFFER_FULL, a write callback that fails with
// PBMTOYZ_ERROR_WRITE, neither before the call whose bytes do not fit;
// missing rows with PBMTOYZ_ERROR_ROWS_MISSING), failures stick, and the
// bitmap reads back as the YZ model reads it (yz_model.hpp).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library_fuzz.hpp"
#include "pbm_model.hpp"

namespace {

using encoder_owner = std::unique_ptr<pbmtoyz_encoder, void (*)(pbmtoyz_encoder*)>;

struct image {
    pbmtoyz_dimensions dimensions = {0, 0};
    int layout = PBMTOYZ_ROW_PACKED;
    std::size_t row_size = 0;
    int rows_given = 0;
    std::string pixels;  // the rows given, one after another
};

image image_of(const fuzz_input& input) {
    image made;
    const std::string_view body = input.body;
    const auto number = [&](std::size_t at) {
        return at + 1 < body.size() ? static_cast<int>(static_cast<std::int16_t>(
                                          static_cast<unsigned char>(body[at]) |
                                          static_cast<unsigned char>(body[at + 1]) << 8))
                                    : 0;
    };
    made.dimensions = {number(0), number(2)};
    made.layout = (input.option[2] & 16) != 0 ? PBMTOYZ_ROW_BYTES : PBMTOYZ_ROW_PACKED;
    made.row_size = pbmtoyz_row_size(made.dimensions.width, made.layout);
    const std::string_view rows = body.size() > 4 ? body.substr(4) : std::string_view();
    const int height = made.dimensions.height > 0 ? made.dimensions.height : 0;
    const std::size_t whole = made.row_size == 0 ? SIZE_MAX : rows.size() / made.row_size;
    made.rows_given = whole < static_cast<std::size_t>(height) ? static_cast<int>(whole) : height;
    made.pixels = std::string(rows.substr(0, made.row_size * static_cast<std::size_t>(made.rows_given)));
    return made;
}

const unsigned char* row_at(const image& given, int y) {
    return reinterpret_cast<const unsigned char*>(given.pixels.data()) + given.row_size * static_cast<std::size_t>(y);
}

// The same pixels as a raw PBM image, for the model to convert: the rows
// given, under a header with the whole height.
std::string as_raw_pbm(const image& given) {
    std::string pbm = "P4\n" + std::to_string(given.dimensions.width) + " " +
                      std::to_string(given.dimensions.height) + "\n";
    for (int y = 0; y < given.rows_given; ++y) {
        if (given.layout == PBMTOYZ_ROW_BYTES)
            pbm += fuzz_packed(row_at(given, y), given.dimensions.width, given.layout);
        else
            pbm.append(reinterpret_cast<const char*>(row_at(given, y)), given.row_size);
    }
    return pbm;
}

// One run of the encoder, a call at a time.
struct encoding {
    int status = PBMTOYZ_OK;
    int failed_call = -1;  // 0 the header, 1 to rows_given the rows, then the finish
    std::string written;
};

encoding encode(const image& given, bool callback, std::size_t room) {
    const encoder_owner owner(pbmtoyz_encoder_new(), pbmtoyz_encoder_free);
    pbmtoyz_encoder* const encoder = owner.get();
    if (encoder == nullptr) fuzz_fail("no encoder");
    const auto message = [&] { return std::string(pbmtoyz_encoder_message(encoder)); };
    failing_writer writer(room);
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[callback ? 0 : room]);
    int status = callback ? pbmtoyz_encoder_set_callback(encoder, &failing_writer::write, &writer)
                          : pbmtoyz_encoder_set_buffer(encoder, buffer.get(), room);
    fuzz_require_status(status, PBMTOYZ_OK, "setting the output", pbmtoyz_encoder_message(encoder));

    // Each row from a copy of exactly its size, so that the sanitizer sees a
    // byte read past it.
    std::unique_ptr<unsigned char[]> row(new unsigned char[given.row_size]);
    encoding run;
    const int finish = given.rows_given + 1;
    for (int call = 0; call <= finish; ++call) {
        if (call == 0) {
            status = pbmtoyz_encoder_write_header(encoder, &given.dimensions);
        } else if (call < finish) {
            if (given.row_size > 0) std::memcpy(row.get(), row_at(given, call - 1), given.row_size);
            status = pbmtoyz_encoder_write_row(encoder, row.get(), given.layout);
        } else {
            status = pbmtoyz_encoder_finish(encoder);
        }
        if (status != PBMTOYZ_OK) {
            run.status = status;
            run.failed_call = call;
            break;
        }
        if (!message().empty()) fuzz_fail("a message while nothing failed");
    }
    run.written = callback ? writer.bytes
                           : std::string(reinterpret_cast<const char*>(buffer.get()), pbmtoyz_encoder_size(encoder));
    if (pbmtoyz_encoder_size(encoder) != run.written.size()) fuzz_fail("the encoder's size is not what it wrote");
    // A row after the finish is out of order; after a failure, every call
    // fails as the first did.
    const int then = run.status == PBMTOYZ_OK ? PBMTOYZ_ERROR_ARGUMENT : run.status;
    if (run.status == PBMTOYZ_OK) {
        fuzz_require_status(pbmtoyz_encoder_write_row(encoder, row.get(), given.layout), then,
                            "a row after the finish", pbmtoyz_encoder_message(encoder));
    }
    fuzz_require_sticky(then, [&] { return pbmtoyz_encoder_write_row(encoder, row.get(), given.layout); }, message,
                        "a row after a failure");
    fuzz_require_sticky(then, [&] { return pbmtoyz_encoder_finish(encoder); }, message, "the finish after a failure");
    if (pbmtoyz_encoder_size(encoder) != run.written.size()) fuzz_fail("a failed encoder wrote more");
    return run;
}

// The bitmap read back, as the YZ model reads it; it holds the pixels given.
void check_reading_back(const std::string& yz, const image& given, const fuzz_input& input) {
    const int width = given.dimensions.width;
    std::string packed_given;
    for (int y = 0; y < given.rows_given; ++y) packed_given += fuzz_packed(row_at(given, y), width, given.layout);
    fuzz_require_equal(yz.substr(model::yz_header(0, 0).size()), packed_given, "the YZ rows are not the pixels given");

    read_setup setup;
    setup.callback = (input.option[2] & 128) != 0;
    setup.retries = (input.option[0] & 8) != 0;
    setup.largest_piece = fuzz_piece_size(input.option[3] >> 6);
    setup.seed = input.option[0] | input.option[1] << 8;
    setup.layout = (input.option[2] & 32) != 0 ? PBMTOYZ_ROW_BYTES : PBMTOYZ_ROW_PACKED;
    if ((input.option[3] & 1) != 0) setup.limits.width = fuzz_limit_near(width, input.option[3] >> 1);
    if ((input.option[3] & 8) != 0) setup.limits.height = fuzz_limit_near(given.dimensions.height, input.option[3] >> 4);
    const read_expectation want = expect_yz(yz, setup.limits);
    if ((input.option[2] & 64) == 0) {
        fuzz_check_reading(fuzz_decoder_calls, yz, setup, want);
        return;
    }
    const std::size_t row_size = pbmtoyz_row_size(width, setup.layout);
    const std::size_t capacity = row_size * static_cast<std::size_t>(given.dimensions.height);
    const std::unique_ptr<unsigned char[]> pixels(new unsigned char[capacity]);
    pbmtoyz_dimensions dimensions = {-1, -1};
    const int status = pbmtoyz_decode(yz.data(), yz.size(),
                                      setup.limits.width >= 0 ? setup.limits.width : PBMTOYZ_MAX_DIMENSION,
                                      setup.limits.height >= 0 ? setup.limits.height : PBMTOYZ_MAX_DIMENSION,
                                      &dimensions, pixels.get(), capacity, setup.layout);
    fuzz_require_status(status, want.header_status, "pbmtoyz_decode of what the encoder wrote", "", want.reason);
    if (status != PBMTOYZ_OK) return;
    if (dimensions.width != given.dimensions.width || dimensions.height != given.dimensions.height)
        fuzz_fail("pbmtoyz_decode's dimensions are not those encoded");
    const std::size_t packed_size = pbmtoyz_row_size(width, PBMTOYZ_ROW_PACKED);
    for (int y = 0; y < given.dimensions.height; ++y)
        fuzz_require_row(pixels.get() + row_size * static_cast<std::size_t>(y), width, setup.layout,
                         std::string_view(packed_given).substr(packed_size * static_cast<std::size_t>(y), packed_size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fuzz_input input = fuzz_split(data, size);
    const image given = image_of(input);
    const int width = given.dimensions.width;
    const int height = given.dimensions.height;

    // What must be written: the model's conversion of the same pixels.
    bool valid = width >= 0 && height >= 0;
    model::pbm_outcome converted;
    if (valid) {
        converted = model::read_pbm(as_raw_pbm(given));
        valid = converted.header_written;
    }
    const std::string& want_yz = converted.yz;
    const std::size_t row_bytes = pbmtoyz_row_size(width, PBMTOYZ_ROW_PACKED);
    const std::size_t whole = valid ? pbmtoyz_yz_size(&given.dimensions) : 0;
    if (valid && want_yz.size() != 8 + row_bytes * static_cast<std::size_t>(given.rows_given))
        fuzz_fail("the model did not convert every row given");

    const bool callback = (input.option[0] & 1) != 0;
    const unsigned room_kind = (input.option[0] >> 1) & 3;
    const std::size_t room = room_kind == 0   ? whole
                             : room_kind == 1 ? whole + 9
                                              : (input.option[1] | std::size_t{input.option[2] & 15U} << 8) % (whole + 1);
    const encoding run = encode(given, callback, room);

    // The first call whose bytes do not all fit in the room: the header
    // writes 8, each row its packed size.
    int first_over = -1;
    for (int call = 0; valid && call <= given.rows_given; ++call) {
        if (8 + row_bytes * static_cast<std::size_t>(call) > room) {
            first_over = call;
            break;
        }
    }
    const int finish = given.rows_given + 1;
    if (!valid) {
        fuzz_require_status(run.status, width < 0 || height < 0 ? PBMTOYZ_ERROR_ARGUMENT : PBMTOYZ_ERROR_TOO_LARGE,
                            "the header", "", converted.reason);
        if (run.failed_call != 0) fuzz_fail("a header that cannot be written did not fail at once");
    } else if (first_over >= 0) {
        fuzz_require_status(run.status, callback ? PBMTOYZ_ERROR_WRITE : PBMTOYZ_ERROR_BUFFER_FULL,
                            "an output with too little room", "");
        if (run.failed_call < first_over) fuzz_fail("the encoder refused bytes that fit");
    } else {
        fuzz_require_status(run.status, given.rows_given < height ? PBMTOYZ_ERROR_ROWS_MISSING : PBMTOYZ_OK,
                            "an output with room for every row given", "");
        if (run.status != PBMTOYZ_OK && run.failed_call != finish) fuzz_fail("rows missing, found before the finish");
    }
    if (run.written.size() > room) fuzz_fail("more bytes written than the room holds");
    if (want_yz.compare(0, run.written.size(), run.written) != 0 || run.written.size() > want_yz.size())
        fuzz_require_equal(run.written, want_yz.substr(0, run.written.size()),
                           "the bytes written are not the start of the model's");
    if (first_over < 0) fuzz_require_equal(run.written, want_yz, "the bytes written are not the model's");

    // The whole image at once, into the same room, gives the same.
    if (!callback && given.rows_given == (height > 0 ? height : 0)) {
        const std::unique_ptr<unsigned char[]> pixels(new unsigned char[given.pixels.size()]);
        if (!given.pixels.empty()) std::memcpy(pixels.get(), given.pixels.data(), given.pixels.size());
        const std::unique_ptr<unsigned char[]> yz(new unsigned char[room]);
        std::size_t written = 0;
        const int status = pbmtoyz_encode(&given.dimensions, pixels.get(), given.layout, yz.get(), room, &written);
        fuzz_require_status(status, run.status, "pbmtoyz_encode, against a row at a time", "");
        fuzz_require_equal(std::string(reinterpret_cast<const char*>(yz.get()), written), run.written,
                           "pbmtoyz_encode writes other bytes than a row at a time");
        char message[256];
        std::size_t written_again = 0;
        const int again = pbmtoyz_encode_with_message(&given.dimensions, pixels.get(), given.layout, yz.get(), room,
                                                      &written_again, message, sizeof message);
        fuzz_require_status(again, status, "pbmtoyz_encode_with_message, against pbmtoyz_encode", message);
        if (written_again != written || (again == PBMTOYZ_OK) != (message[0] == '\0'))
            fuzz_fail("pbmtoyz_encode_with_message writes or says other than pbmtoyz_encode");
    }

    if (run.status == PBMTOYZ_OK) check_reading_back(run.written, given, input);
    return 0;
}
