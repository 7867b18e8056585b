// SPDX-License-Identifier: MIT
#include "library_fuzz.hpp"

#include <cerrno>
#include <cstdio>

#include "pbm_model.hpp"
#include "yz_model.hpp"

namespace {

// Both readers judge the magic number on its first 2 bytes, and an input
// that is not of their format they read further, up to 18 bytes, for the
// caller to tell its kind by. A read that fails among those fails the header
// with PBMTOYZ_ERROR_READ, whatever they hold.
constexpr std::size_t magic_length = 2;
constexpr std::size_t bytes_taken_of_another_kind = 18;

bool has_magic(std::string_view input, read_expectation (*expect)(std::string_view, const fuzz_limits&)) {
    if (input.size() < magic_length) return false;
    if (expect == expect_yz) return input.substr(0, 2) == "yz";
    return input[0] == 'P' && (input[1] == '1' || input[1] == '4');
}

// The model's reasons, by the words they start with, and the status each
// stands for. A reason missing here is a finding: the table must grow with
// the models.
struct reason_status {
    const char* start;
    int status;
};

constexpr reason_status pbm_reasons[] = {
    {"empty input", PBMTOYZ_ERROR_NOT_PBM},
    {"no P1 or P4 magic", PBMTOYZ_ERROR_NOT_PBM},
    {"end of input after the magic", PBMTOYZ_ERROR_TRUNCATED},
    {"no separator after the magic", PBMTOYZ_ERROR_BAD_PBM},
    {"no width", PBMTOYZ_ERROR_TRUNCATED},
    {"no height", PBMTOYZ_ERROR_TRUNCATED},
    {"width is ", PBMTOYZ_ERROR_BAD_PBM},  // missing, above INT_MAX, not a decimal number
    {"height is ", PBMTOYZ_ERROR_BAD_PBM},
    {"no white space before the raster", PBMTOYZ_ERROR_BAD_PBM},
    {"end of input before the raster", PBMTOYZ_ERROR_TRUNCATED},
    {"width exceeds 4095", PBMTOYZ_ERROR_TOO_LARGE},
    {"height exceeds 4095", PBMTOYZ_ERROR_TOO_LARGE},
    {"premature end of input", PBMTOYZ_ERROR_TRUNCATED},
    {"not 0 or 1", PBMTOYZ_ERROR_BAD_PBM},
};

constexpr reason_status yz_reasons[] = {
    {"empty input", PBMTOYZ_ERROR_NOT_YZ},
    {"no yz magic", PBMTOYZ_ERROR_NOT_YZ},
    {"premature end of input", PBMTOYZ_ERROR_TRUNCATED},
    {"bad digit", PBMTOYZ_ERROR_BAD_YZ},
    {"depth is not 1", PBMTOYZ_ERROR_BAD_YZ},
};

template <std::size_t count>
int status_of(const std::string& reason, const reason_status (&table)[count]) {
    for (const reason_status& entry : table)
        if (reason.compare(0, std::strlen(entry.start), entry.start) == 0) return entry.status;
    std::fprintf(stderr, "fuzz target: the model's reason: %s\n", reason.c_str());
    fuzz_fail("a reason of the model that the table of statuses lacks");
}

bool over(int dimension, int limit) { return limit >= 0 && dimension > limit; }

const char* status_name(int status) {
    static const char* const names[] = {"OK",        "ARGUMENT",  "MEMORY",    "READ",     "WRITE",
                                        "TRUNCATED", "NOT_PBM",   "BAD_PBM",   "NOT_YZ",   "BAD_YZ",
                                        "TOO_LARGE", "LIMIT",     "ROWS_MISSING", "BUFFER_FULL"};
    return status >= 0 && status < static_cast<int>(sizeof names / sizeof names[0]) ? names[status] : "unknown";
}

}  // namespace

const reader_calls<pbmtoyz_decoder> fuzz_decoder_calls = {
    pbmtoyz_decoder_new,          pbmtoyz_decoder_free,       pbmtoyz_decoder_set_buffer,
    pbmtoyz_decoder_set_callback, pbmtoyz_decoder_set_limits, pbmtoyz_decoder_read_header,
    pbmtoyz_decoder_read_row,     pbmtoyz_decoder_message,    PBMTOYZ_MAX_DIMENSION,
};

// A PBM reader has no limit of its own: a header may give up to INT_MAX.
const reader_calls<pbmtoyz_pbm_reader> fuzz_pbm_reader_calls = {
    pbmtoyz_pbm_reader_new,          pbmtoyz_pbm_reader_free,       pbmtoyz_pbm_reader_set_buffer,
    pbmtoyz_pbm_reader_set_callback, pbmtoyz_pbm_reader_set_limits, pbmtoyz_pbm_reader_read_header,
    pbmtoyz_pbm_reader_read_row,     pbmtoyz_pbm_reader_message,    INT_MAX,
};

fuzz_input fuzz_split(const std::uint8_t* data, std::size_t size) {
    fuzz_input input;
    const std::size_t options = size < fuzz_option_count ? size : fuzz_option_count;
    input.body = std::string_view(reinterpret_cast<const char*>(data), size - options);
    for (std::size_t i = 0; i < options; ++i) input.option[i] = data[size - options + i];
    return input;
}

unsigned piece_reader::next_random() {
    state_ = state_ * 1103515245U + 12345U;
    return state_ >> 16;
}

int piece_reader::read(void* user, void* buffer, std::size_t size, std::size_t* got) {
    auto& self = *static_cast<piece_reader*>(user);
    if (size == 0) fuzz_fail("a read of 0 bytes, whose answer cannot be told from the end of the input");
    // What a failed read leaves in *got is not to be used.
    *got = size + 1;
    if (self.retries_ && self.retried_ < 3 && self.next_random() % 4 == 0) {
        ++self.retried_;
        return self.retried_ % 2 != 0 ? EINTR : EAGAIN;
    }
    self.retried_ = 0;
    if (self.next_ >= self.fail_at_) return EIO;
    std::size_t piece = self.largest_ == SIZE_MAX ? size : 1 + self.next_random() % self.largest_;
    if (piece > size) piece = size;
    const std::size_t end = self.fail_at_ < self.bytes_.size() ? self.fail_at_ : self.bytes_.size();
    if (piece > end - self.next_) piece = end - self.next_;
    if (piece > 0) std::memcpy(buffer, self.bytes_.data() + self.next_, piece);
    self.next_ += piece;
    *got = piece;
    return 0;
}

std::size_t fuzz_piece_size(unsigned bits) {
    static const std::size_t sizes[] = {SIZE_MAX, 1, 7, 100};
    return sizes[bits & 3];
}

int fuzz_limit_near(int dimension, unsigned bits) {
    const long long limit = static_cast<long long>(dimension) + static_cast<int>(bits & 3) - 2;
    return limit < 0 ? 0 : limit > INT_MAX ? INT_MAX : static_cast<int>(limit);
}

read_setup fuzz_read_setup(const fuzz_input& input, int width, int height) {
    const unsigned char* const option = input.option;
    read_setup setup;
    setup.callback = (option[0] & 1) != 0;
    setup.largest_piece = fuzz_piece_size(option[0] >> 1);
    setup.retries = (option[0] & 8) != 0;
    if (setup.callback && (option[0] & 16) != 0)
        setup.fail_at = (option[1] | static_cast<std::size_t>(option[2] & 15) << 8) % (input.body.size() + 1);
    setup.seed = option[0] | option[1] << 8 | option[2] << 16 | static_cast<unsigned>(option[3]) << 24;
    setup.layout = (option[2] & 16) != 0 ? PBMTOYZ_ROW_BYTES : PBMTOYZ_ROW_PACKED;
    if ((option[3] & 1) != 0) setup.limits.width = fuzz_limit_near(width, option[3] >> 1);
    if ((option[3] & 8) != 0) setup.limits.height = fuzz_limit_near(height, option[3] >> 4);
    return setup;
}

bool read_expectation::operator==(const read_expectation& other) const {
    return header_status == other.header_status && width == other.width && height == other.height &&
           rows_known == other.rows_known && rows_read == other.rows_read && row_status == other.row_status &&
           rows == other.rows;
}

read_expectation expect_pbm(std::string_view input, const fuzz_limits& limits) {
    const model::pbm_outcome outcome = model::read_pbm(input);
    read_expectation want;
    want.reason = outcome.reason;
    // The model sets a dimension once it has read it whole, and the reader
    // holds each to its limit as soon as it has: before what follows is
    // judged. The dimensions read up to the one over its limit are kept,
    // for expect_read_failure to see whether a byte more would change them.
    if (over(outcome.width, limits.width) || over(outcome.height, limits.height)) {
        want.header_status = PBMTOYZ_ERROR_LIMIT;
        want.width = outcome.width;
        if (!over(outcome.width, limits.width)) want.height = outcome.height;
        return want;
    }
    if (!outcome.header_written) {
        want.header_status = status_of(outcome.reason, pbm_reasons);
        // The reader reads any size a PBM header gives; only a conversion
        // to YZ refuses what its header cannot hold.
        if (want.header_status != PBMTOYZ_ERROR_TOO_LARGE) return want;
        want.header_status = PBMTOYZ_OK;
        want.rows_known = false;
    }
    want.width = outcome.width;
    want.height = outcome.height;
    // Before the first whole row a '#' may start a comment (in a raw raster
    // it is a pixel byte, but then the header is past already); rows of
    // width 0 take no bytes.
    const std::size_t comment = input.rfind('#');
    want.ends_in_comment = (outcome.rows_completed == 0 || outcome.width == 0) && comment != std::string_view::npos &&
                           input.find_first_of("\r\n", comment) == std::string_view::npos;
    if (!want.rows_known) return want;
    want.rows_read = outcome.rows_completed;
    want.rows = outcome.yz.substr(model::yz_header(0, 0).size());
    if (!outcome.reads) want.row_status = status_of(outcome.reason, pbm_reasons);
    return want;
}

read_expectation expect_yz(std::string_view input, const fuzz_limits& limits) {
    const model::yz_outcome outcome = model::read_yz(input, model::pbm_kind::raw);
    read_expectation want;
    // A limit past the largest dimension a YZ header holds is refused
    // before anything is read.
    if (limits.width > PBMTOYZ_MAX_DIMENSION || limits.height > PBMTOYZ_MAX_DIMENSION) {
        want.header_status = PBMTOYZ_ERROR_ARGUMENT;
        want.reason = "a limit past the largest dimension";
        return want;
    }
    want.reason = outcome.reason;
    if (!outcome.header_written) {
        want.header_status = status_of(outcome.reason, yz_reasons);
        return want;
    }
    if (over(outcome.width, limits.width) || over(outcome.height, limits.height)) {
        want.header_status = PBMTOYZ_ERROR_LIMIT;
        return want;
    }
    want.width = outcome.width;
    want.height = outcome.height;
    want.rows_read = outcome.rows_completed;
    // The raw PBM's rows are the YZ rows with their pad bits cleared; its
    // header is two lines.
    const std::size_t header_end = outcome.pbm.find('\n', outcome.pbm.find('\n') + 1) + 1;
    want.rows = outcome.pbm.substr(header_end);
    if (!outcome.reads) want.row_status = status_of(outcome.reason, yz_reasons);
    return want;
}

read_expectation expect_read_failure(std::string_view input, std::size_t fail_at, const fuzz_limits& limits,
                                     read_expectation (*expect)(std::string_view, const fuzz_limits&)) {
    if (fail_at > input.size()) return expect(input, limits);
    read_expectation failed;
    failed.header_status = PBMTOYZ_ERROR_READ;
    failed.reason = "a read failed after " + std::to_string(fail_at) + " bytes";
    if (fail_at < magic_length) return failed;
    if (!has_magic(input, expect) && fail_at < bytes_taken_of_another_kind) return failed;
    // What arrived decides the image if the model reads it the same way
    // whatever follows: a byte after it that would extend a number, or be a
    // pixel, changes nothing. Else the reader must have asked for more, and
    // the read that failed fails the call that asked, where the model ran out.
    const std::string prefix(input.substr(0, fail_at));
    const read_expectation arrived = expect(prefix, limits);
    if (arrived.header_status == PBMTOYZ_OK && arrived.rows_read < arrived.height &&
        arrived.row_status == PBMTOYZ_ERROR_TRUNCATED) {
        // A header that a byte more would change (the height's digits at the
        // very end) was still being read when the read failed.
        const read_expectation longer = expect(prefix + "1", limits);
        if (longer.header_status != PBMTOYZ_OK || longer.width != arrived.width || longer.height != arrived.height)
            return failed;
        read_expectation in_row = arrived;
        in_row.row_status = PBMTOYZ_ERROR_READ;
        in_row.reason = failed.reason;
        in_row.header_may_fail_reading = arrived.ends_in_comment;
        return in_row;
    }
    if (arrived.header_status != PBMTOYZ_ERROR_TRUNCATED && arrived == expect(prefix + "1", limits)) {
        read_expectation decided = arrived;
        decided.header_may_fail_reading = arrived.ends_in_comment;
        return decided;
    }
    return failed;
}

int failing_writer::write(void* user, const void* bytes, std::size_t size) {
    auto& self = *static_cast<failing_writer*>(user);
    if (self.failed) fuzz_fail("a write after the output failed: the failure did not stick");
    if (size > self.fail_past_ - self.bytes.size()) {
        self.failed = true;
        return ENOSPC;
    }
    if (size > 0) self.bytes.append(static_cast<const char*>(bytes), size);
    return 0;
}

void fuzz_require_status(int got, int want, const char* what, const char* message, const std::string& reason) {
    if (got == want) return;
    std::fprintf(stderr, "fuzz target: %s: status %s (%d) where the model says %s (%d)\n", what, status_name(got), got,
                 status_name(want), want);
    std::fprintf(stderr, "fuzz target: the library's message: \"%s\"; the model's reason: \"%s\"\n",
                 message != nullptr ? message : "(null)", reason.c_str());
    fuzz_fail("a status other than the model's");
}

std::string fuzz_packed(const unsigned char* row, int width, int layout) {
    std::string packed(pbmtoyz_row_size(width, PBMTOYZ_ROW_PACKED), '\0');
    for (int x = 0; x < width; ++x) {
        const bool black = layout == PBMTOYZ_ROW_BYTES ? row[x] != 0 : ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
        if (black) packed[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    return packed;
}

void fuzz_require_row(const unsigned char* row, int width, int layout, std::string_view want) {
    const std::size_t size = pbmtoyz_row_size(width, layout);
    if (layout == PBMTOYZ_ROW_BYTES) {
        for (std::size_t x = 0; x < size; ++x)
            if (row[x] > 1) fuzz_fail("a pixel handed over as a byte other than 0 or 1");
        fuzz_require_equal(fuzz_packed(row, width, layout), std::string(want), "a row of bytes is not the model's");
    } else {
        // Compared as handed over, pad bits and all.
        fuzz_require_equal(std::string(reinterpret_cast<const char*>(row), size), std::string(want),
                           "a packed row is not the model's");
    }
}
