// SPDX-License-Identifier: MIT
// What the fuzz targets of the C interface share: the options that the
// input's last bytes choose, a read callback that hands its bytes out in
// pieces, a write callback that fails where it is told, and what the models
// say each call must return. Only the public header and the models: the
// targets meet the library as its users do.
#ifndef PBMTOYZ_FUZZ_LIBRARY_FUZZ_HPP
#define PBMTOYZ_FUZZ_LIBRARY_FUZZ_HPP

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_checks.hpp"
#include "pbmtoyz.h"

// ---- the input

// The input's last bytes are options; the bytes before them are the image.
// An input shorter than that is all options, the missing ones 0, and the
// image empty.
constexpr std::size_t fuzz_option_count = 4;

struct fuzz_input {
    std::string_view body;
    unsigned char option[fuzz_option_count] = {};
};

fuzz_input fuzz_split(const std::uint8_t* data, std::size_t size);

// ---- reading

// The source fails for good once it has handed out this many bytes.
constexpr std::size_t never_fails = SIZE_MAX;

// The caller's read callback over BYTES: pieces of 1 to LARGEST bytes (never
// more than asked), with EINTR and EAGAIN now and then when RETRIES, which
// the library must take as "try again"; EIO on every call once FAIL_AT bytes
// are out.
class piece_reader {
public:
    piece_reader(std::string_view bytes, std::size_t largest, bool retries, std::size_t fail_at, unsigned seed)
        : bytes_(bytes), largest_(largest), retries_(retries), fail_at_(fail_at), state_(seed) {}
    static int read(void* user, void* buffer, std::size_t size, std::size_t* got);

private:
    unsigned next_random();

    std::string_view bytes_;
    std::size_t largest_;
    bool retries_;
    std::size_t fail_at_;
    unsigned state_;
    std::size_t next_ = 0;
    int retried_ = 0;  // retries in a row, kept few so that every read ends
};

// The largest piece for the two option bits: 1 byte, 7, 100, or all asked for.
std::size_t fuzz_piece_size(unsigned bits);

// The largest width and height a reader is given, -1 for none set.
struct fuzz_limits {
    int width = -1;
    int height = -1;
};

// A limit near DIMENSION, so that both sides of it are tried: DIMENSION - 2
// to DIMENSION + 1 by the two bits, never negative.
int fuzz_limit_near(int dimension, unsigned bits);

// What reading an input with a decoder or a PBM reader must give.
struct read_expectation {
    int header_status = PBMTOYZ_OK;
    int width = 0;  // when the header is read
    int height = 0;
    // False for a PBM image wider or taller than a YZ bitmap holds: the
    // model reads no rows of it, so they are not checked.
    bool rows_known = true;
    int rows_read = 0;             // rows read whole before a failure
    int row_status = PBMTOYZ_OK;   // of the row after them, when there is one
    std::string rows;              // the rows_read rows, packed, pad bits clear
    // The input ends in a comment before any raster byte: where it stands
    // between the height and the raster, a reader may read it through to
    // its end before the header returns, so a read that fails there may
    // fail the header.
    bool ends_in_comment = false;
    // The header may fail with PBMTOYZ_ERROR_READ instead (set only where a
    // read fails).
    bool header_may_fail_reading = false;
    std::string reason;            // the model's, for reports

    bool operator==(const read_expectation& other) const;
};

read_expectation expect_pbm(std::string_view input, const fuzz_limits& limits);
read_expectation expect_yz(std::string_view input, const fuzz_limits& limits);

// The same when the input fails with EIO after its first FAIL_AT bytes,
// from EXPECT for an input that ends instead.
read_expectation expect_read_failure(std::string_view input, std::size_t fail_at, const fuzz_limits& limits,
                                     read_expectation (*expect)(std::string_view, const fuzz_limits&));

// The calls of one kind of reader, so that one driver reads with both.
template <class Context>
struct reader_calls {
    Context* (*make)();
    void (*free)(Context*);
    int (*set_buffer)(Context*, const void*, std::size_t);
    int (*set_callback)(Context*, pbmtoyz_read_function, void*);
    int (*set_limits)(Context*, int, int);
    int (*read_header)(Context*, pbmtoyz_dimensions*);
    int (*read_row)(Context*, void*, int);
    const char* (*message)(const Context*);
    int default_limit;  // what a limit left unset stands for
};

extern const reader_calls<pbmtoyz_decoder> fuzz_decoder_calls;
extern const reader_calls<pbmtoyz_pbm_reader> fuzz_pbm_reader_calls;

// ---- writing

// The caller's write callback: it keeps what it is given until a write
// would take it past FAIL_PAST bytes, which fails with ENOSPC and writes
// nothing.
class failing_writer {
public:
    explicit failing_writer(std::size_t fail_past) : fail_past_(fail_past) {}
    static int write(void* user, const void* bytes, std::size_t size);
    std::string bytes;
    bool failed = false;

private:
    std::size_t fail_past_;
};

// ---- checks

// Aborts unless a call returned WANT, saying what the context's MESSAGE and
// the model's REASON were.
void fuzz_require_status(int got, int want, const char* what, const char* message, const std::string& reason = "");

// After a call failed with STATUS: the context's message says something,
// and AGAIN, made once more, fails the same way and leaves the message as
// it was.
template <class Again, class Message>
void fuzz_require_sticky(int status, Again again, Message message, const char* what) {
    const std::string first = message();
    if (first.empty()) fuzz_fail("a failure with an empty message");
    fuzz_require_status(again(), status, what, first.c_str());
    if (message() != first) fuzz_fail("a later call changed the message of a failed context");
}

// ROW, of WIDTH pixels in LAYOUT, as a packed row with its pad bits clear.
std::string fuzz_packed(const unsigned char* row, int width, int layout);

// Aborts unless ROW, handed over by the library in LAYOUT, is WANT: packed
// with the pad bits clear, or one byte per pixel, each 0 or 1.
void fuzz_require_row(const unsigned char* row, int width, int layout, std::string_view want);

// ---- the reading driver

// How one reading is set up.
struct read_setup {
    bool callback = false;  // else the bytes in memory
    std::size_t largest_piece = SIZE_MAX;
    bool retries = false;
    std::size_t fail_at = never_fails;
    unsigned seed = 0;
    fuzz_limits limits;
    int layout = PBMTOYZ_ROW_PACKED;
};

// The reading that options 0 to 3 choose, the same in both reading targets:
//   option 0   bit 0: a read callback (else the bytes in memory); bits 1-2:
//              its largest piece (fuzz_piece_size); bit 3: EINTR and EAGAIN
//              now and then; bit 4: the callback fails with EIO after
//   option 1   this many bytes, with bits 0-3 of option 2 above them, modulo
//              the image's size + 1 (its size: EIO where the end would be)
//   option 2   bit 4: rows one byte per pixel (else packed); bits 5-7: the
//              target's own
//   option 3   bit 0: a width limit, bits 1-2 how near WIDTH (fuzz_limit_near);
//              bit 3: a height limit, bits 4-5 how near HEIGHT; bits 6-7:
//              the target's own
// All four bytes seed the callback's piece sizes.
read_setup fuzz_read_setup(const fuzz_input& input, int width, int height);

// Reads BODY with a context of CALLS as SETUP says, the header and then the
// rows, and holds every status, the dimensions and every row to WANT; a
// failure must stick, and a row past the image is out of order.
template <class Context>
void fuzz_check_reading(const reader_calls<Context>& calls, std::string_view body, const read_setup& setup,
                        const read_expectation& want) {
    const std::unique_ptr<Context, void (*)(Context*)> owner(calls.make(), calls.free);
    Context* const context = owner.get();
    if (context == nullptr) fuzz_fail("no context");
    const auto message = [&] { return std::string(calls.message(context)); };
    piece_reader reader(body, setup.largest_piece, setup.retries, setup.fail_at, setup.seed);
    int status = setup.callback ? calls.set_callback(context, &piece_reader::read, &reader)
                                : calls.set_buffer(context, body.data(), body.size());
    fuzz_require_status(status, PBMTOYZ_OK, "setting the input", calls.message(context));
    if (setup.limits.width >= 0 || setup.limits.height >= 0) {
        status = calls.set_limits(context, setup.limits.width >= 0 ? setup.limits.width : calls.default_limit,
                                  setup.limits.height >= 0 ? setup.limits.height : calls.default_limit);
        // A limit past the largest dimension the format's header gives is
        // refused, and the context keeps that failure.
        const bool past_largest = setup.limits.width > calls.default_limit || setup.limits.height > calls.default_limit;
        fuzz_require_status(status, past_largest ? PBMTOYZ_ERROR_ARGUMENT : PBMTOYZ_OK, "setting the limits",
                            calls.message(context));
        if (past_largest) return;
    }

    pbmtoyz_dimensions dimensions = {-1, -1};
    status = calls.read_header(context, &dimensions);
    if (!(status == PBMTOYZ_ERROR_READ && want.header_may_fail_reading))
        fuzz_require_status(status, want.header_status, "the header", calls.message(context), want.reason);
    if (status != PBMTOYZ_OK) {
        unsigned char row[1];
        fuzz_require_sticky(status, [&] { return calls.read_row(context, row, setup.layout); }, message,
                            "a row after the header failed");
        fuzz_require_sticky(status, [&] { return calls.read_header(context, &dimensions); }, message,
                            "the header again after it failed");
        return;
    }
    if (!message().empty()) fuzz_fail("a message while nothing failed");
    if (dimensions.width != want.width || dimensions.height != want.height) fuzz_fail("the dimensions are not the model's");
    if (!want.rows_known) return;

    const std::size_t size = pbmtoyz_row_size(want.width, setup.layout);
    const std::size_t packed_size = pbmtoyz_row_size(want.width, PBMTOYZ_ROW_PACKED);
    // Exactly a row, so that the sanitizer sees a byte written past it.
    const std::unique_ptr<unsigned char[]> row(new unsigned char[size]);
    for (int y = 0; y < want.height; ++y) {
        std::memset(row.get(), 0xA5, size);
        status = calls.read_row(context, row.get(), setup.layout);
        if (y == want.rows_read) {
            fuzz_require_status(status, want.row_status, "the row where the input fails", calls.message(context),
                                want.reason);
            fuzz_require_sticky(status, [&] { return calls.read_row(context, row.get(), setup.layout); }, message,
                                "a row after a row failed");
            fuzz_require_sticky(status, [&] { return calls.read_header(context, &dimensions); }, message,
                                "the header again after a row failed");
            return;
        }
        fuzz_require_status(status, PBMTOYZ_OK, "a row that the model reads", calls.message(context), want.reason);
        fuzz_require_row(row.get(), want.width, setup.layout,
                         std::string_view(want.rows).substr(static_cast<std::size_t>(y) * packed_size, packed_size));
    }
    if (!message().empty()) fuzz_fail("a message while nothing failed");
    status = calls.read_row(context, row.get(), setup.layout);
    fuzz_require_status(status, PBMTOYZ_ERROR_ARGUMENT, "a row past the image", calls.message(context));
    fuzz_require_sticky(status, [&] { return calls.read_row(context, row.get(), setup.layout); }, message,
                        "a row after a row past the image");
}

#endif
