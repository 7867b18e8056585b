// SPDX-License-Identifier: MIT
#include "core_status.hpp"

#include <cstdarg>
#include <cstdio>

#include "platform.hpp"

// Builds failures and the text of their messages. Printf-style messages all end in core_format_v,
// which core_fail and core_keep_first reach through core_fail_v; write errors and shown bytes are
// worded without it. Nothing is shared between calls.
std::string core_format_v(const char* format, va_list args) {
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (length > 0) {
        // vsnprintf also writes a terminating NUL, so "abc" needs 4 bytes until pop_back leaves 3.
        // An empty or failed format skips this and gives an empty string.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
    }
    va_end(again);
    return text;
}

core_failure core_fail_v(core_error error, int system_error, const char* format, va_list args) {
    return core_failure{error, system_error, core_format_v(format, args)};
}

core_failure core_write_failure(int error) {
    return core_failure{core_error::write_failed, error, "write error: " + platform_error_text(error)};
}

core_failure core_fail(core_error error, int system_error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    core_failure failure = core_fail_v(error, system_error, format, args);
    va_end(args);
    return failure;
}

bool core_keep_first(core_failure* kept, core_error error, const char* format, va_list args) {
    if (kept->error == core_error::none) *kept = core_fail_v(error, 0, format, args);
    return false;
}

std::string core_shown_byte(int c) {
    if (c == core_end_of_file) return "end of file";
    char text[16];
    // Space fails this test, so 0x20 shows as "byte 0x20".
    if (c > ' ' && c < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(c));
    return text;
}

std::string core_first_two_bytes(const unsigned char* start, std::size_t length) {
    return core_shown_byte(length > 0 ? start[0] : core_end_of_file) + ", " +
           core_shown_byte(length > 1 ? start[1] : core_end_of_file);
}
