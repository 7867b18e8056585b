// SPDX-License-Identifier: MIT
#include "decoder_state.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform.hpp"

// Keeps a decoder's first failure and words where it happened. Both fail and note_read_error leave
// an earlier failure in place and return false, so the checks built on them can return their
// result directly.
bool decoder_state::fail(core_error error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    core_keep_first(&failure, error, format, args);
    va_end(args);
    return false;
}

std::string decoder_state::position() const {
    if (height == 0 || rows_read >= height) return "in the header";
    // rows_read counts finished rows: 11 read of 40 gives "in row 12 of 40".
    return "in row " + std::to_string(rows_read + 1) + " of " + std::to_string(height);
}

bool decoder_state::note_read_error() {
    if (input.read_error() != 0 && failure.error == core_error::none)
        failure = core_fail(core_error::read_failed, input.read_error(), "read error %s: %s", position().c_str(),
                            platform_error_text(input.read_error()).c_str());
    return false;
}

bool decoder_state::within_limit(const char* name, long long value, int limit) {
    if (value <= limit) return true;
    return fail(core_error::over_limit, "%s %lld exceeds the limit of %d set for this input", name, value, limit);
}

bool decoder_state::keep_start(bool read_further) {
    if (read_further) input.read_start(start_length);
    // Bounds the copy by both the bytes ready and the size of start.
    start_size = std::min(input.ready(), start_length);
    std::memcpy(start, input.next(), start_size);
    // note_read_error returns false even without an error, hence the test before it.
    return input.read_error() == 0 || note_read_error();
}
