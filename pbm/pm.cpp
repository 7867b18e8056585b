// SPDX-License-Identifier: MIT
// The command line, the input stream, row buffers and fatal reports.
#include "pbm.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pbm_testing.hpp"
#include "platform.hpp"
#include "pm_io.hpp"

namespace {

constexpr pm_flag no_flags[] = {{nullptr, nullptr, nullptr}};

// Until a program names itself, messages still say where they come from.
constexpr pm_program_info unnamed_program = {"pbm", "pbm", "", "", "", 1, "", no_flags};

const pm_program_info* program = &unnamed_program;
const char* input_name = "standard input";  // as messages show it
const char* extra_operand = nullptr;         // the first operand past those the program takes
pm_fatal_hook fatal_hook = nullptr;
FILE* output = nullptr;  // null: standard output

// A message longer than this (a very long file name) is cut short.
constexpr int max_message_length = 4096;

[[noreturn]] void end_run(int status, const char* message) {
    if (fatal_hook != nullptr) fatal_hook(status, message);
    std::fprintf(stderr, "%s\n", message);
    std::exit(status);
}

// The program's name, the input's name when NAMING_INPUT, then FORMAT
// filled in from ARGS, cut to fit MESSAGE.
__attribute__((format(printf, 3, 0))) void compose(char (&message)[max_message_length], bool naming_input,
                                                   const char* format, va_list args) {
    int length = naming_input ? std::snprintf(message, sizeof message, "%s: %s: ", program->name, input_name)
                              : std::snprintf(message, sizeof message, "%s: ", program->name);
    if (length < 0 || length >= max_message_length) length = 0;
    std::vsnprintf(message + length, sizeof message - length, format, args);
}

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool has_control(const char* name) { return std::any_of(name, name + std::strlen(name), is_control); }

// NAME as a message shows it: as it is, or, when it holds a control
// character that would break the message's line, in double quotes with C
// escapes ("scan\n1.pbm").
std::string shown_name(const char* name) {
    if (!has_control(name)) return name;
    std::string shown = "\"";
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '\n') {
            shown += "\\n";
        } else if (*c == '\t') {
            shown += "\\t";
        } else if (*c == '\\' || *c == '"') {
            shown += '\\';
            shown += *c;
        } else if (is_control(*c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(*c)));
            shown += escape;
        } else {
            shown += *c;
        }
    }
    return shown + '"';
}

[[noreturn]] void usage_error(const char* problem, const char* argument) {
    char message[max_message_length];
    std::snprintf(message, sizeof message, "%s: %s '%s'\nusage: %s %s", program->name, problem,
                  shown_name(argument).c_str(), program->name, program->synopsis);
    end_run(pm_exit_usage, message);
}

// --help and --version answer on standard output; a failure to write the
// answer is still a failure.
[[noreturn]] void answer_and_exit() {
    pm_finish_output();
    std::exit(0);
}

void print_help() {
    std::printf("usage: %s %s\n%s\n", program->name, program->synopsis, program->summary);
    for (const pm_flag* flag = program->flags; flag != nullptr && flag->name != nullptr; ++flag)
        std::printf("  %-10s %s\n", flag->name, flag->help);
    std::printf("  %-10s %s\n  %-10s %s\n  %-10s %s\n\n", "--help", "show this help and exit", "--version",
                "show the version and exit", "--", "end of options: what follows is a file name");
    std::printf("Exit status: 0 after a complete conversion, %d for bad input or a read or\n"
                "write failure, %d for wrong usage.\n",
                pm_exit_failure, pm_exit_usage);
}

bool take_flag(const char* argument) {
    for (const pm_flag* flag = program->flags; flag != nullptr && flag->name != nullptr; ++flag) {
        if (std::strcmp(argument, flag->name) == 0) {
            *flag->value = true;
            return true;
        }
    }
    return false;
}

}  // namespace

void pm_set_program(const pm_program_info& info) { program = &info; }

void pm_set_fatal_hook(pm_fatal_hook hook) { fatal_hook = hook; }

void pm_set_output(FILE* stream) { output = stream; }

FILE* pm_output() { return output != nullptr ? output : stdout; }

void pm_error(const char* format, ...) {
    char message[max_message_length];
    va_list args;
    va_start(args, format);
    compose(message, true, format, args);
    va_end(args);
    end_run(pm_exit_failure, message);
}

void pm_fail(int status, const char* format, ...) {
    char message[max_message_length];
    va_list args;
    va_start(args, format);
    compose(message, false, format, args);
    va_end(args);
    end_run(status, message);
}

void pbm_init(int* argc, char** argv) {
    // Standard output gets a large buffer so that the image leaves in a few
    // large writes.
    static char stdout_buffer[pm_io_buffer_size];
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

    // A program started with no arguments at all (argc 0, which execve
    // allows) has no name in the vector either; nothing is kept or written
    // past the vector's end.
    int kept = *argc > 0 ? 1 : 0;
    bool options_ended = false;
    for (int i = 1; i < *argc; ++i) {
        const char* argument = argv[i];
        if (options_ended || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            argv[kept++] = argv[i];
        } else if (std::strcmp(argument, "--") == 0) {
            options_ended = true;
        } else if (std::strcmp(argument, "--help") == 0) {
            print_help();
            answer_and_exit();
        } else if (std::strcmp(argument, "--version") == 0) {
            // The GNU form: the package in parentheses when it is named
            // otherwise, then the copyright and the licence.
            if (std::strcmp(program->name, program->package) == 0)
                std::printf("%s %s\n%s", program->name, program->version, program->notice);
            else
                std::printf("%s (%s) %s\n%s", program->name, program->package, program->version, program->notice);
            answer_and_exit();
        } else if (!take_flag(argument)) {
            usage_error("unknown option", argument);
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    if (kept - 1 > program->operands) extra_operand = argv[1 + program->operands];
}

void pm_usage(const char* synopsis) {
    char message[max_message_length];
    if (extra_operand != nullptr)
        std::snprintf(message, sizeof message, "%s: extra operand '%s'\nusage: %s %s", program->name,
                      shown_name(extra_operand).c_str(), program->name, synopsis);
    else
        std::snprintf(message, sizeof message, "usage: %s %s", program->name, synopsis);
    end_run(pm_exit_usage, message);
}

FILE* pm_openr(const char* name) {
    if (std::strcmp(name, "-") == 0) {
        input_name = "standard input";
        return stdin;
    }
    input_name = name;
    if (has_control(name)) {
        static std::string shown;
        shown = shown_name(name);
        input_name = shown.c_str();
    }
    if (platform_is_directory(name)) pm_error("cannot read: %s", std::strerror(EISDIR));
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr) pm_error("cannot open: %s", std::strerror(errno));
    return file;
}

void pm_check_output() {
    // errno still holds the reason: nothing since the failed write has failed.
    if (platform_stream_failed(pm_output()))
        pm_fail(pm_exit_failure, "error writing standard output: %s", std::strerror(errno));
}

void pm_finish_output() {
    // A failed flush marks the stream, and the check reports it.
    (void)std::fflush(pm_output());
    pm_check_output();
    // Some file systems report a failed write only when the file is closed.
    if (pm_output() == stdout && std::fclose(stdout) != 0)
        pm_fail(pm_exit_failure, "error writing standard output: %s", std::strerror(errno));
}

void pm_close(FILE* file) {
    // What was read ahead of the image goes back to a file that can seek,
    // so that the next reader of the same descriptor starts right after it:
    // the PBM reader's own read-ahead, or else the stream's.
    if (!pbm_give_back_read_ahead(file)) platform_unread_stream(file);
    // Everything the program needs has been read, so a failure to close the
    // input loses nothing.
    std::fclose(file);
}

const char* pm_shown_byte(int c) {
    static char text[16];
    if (c == pm_end_of_file) return "end of file";
    if (c > ' ' && c < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(c));
    return text;
}

std::string pm_first_bytes(const unsigned char* start, size_t length) {
    std::string shown = pm_shown_byte(length > 0 ? start[0] : pm_end_of_file);
    return shown + ", " + pm_shown_byte(length > 1 ? start[1] : pm_end_of_file);
}

const char* pm_file_kind(const unsigned char* start, size_t length) {
    // The signatures that files of the kinds people mix up begin with: the
    // two directions of this package, the other portable anymaps, and the
    // common image formats.
    static const struct {
        const char* signature;
        size_t length;
        const char* kind;
    } kinds[] = {
        {"P1", 2, "a PBM image: use pbmtoyz to read it"},
        {"P4", 2, "a PBM image: use pbmtoyz to read it"},
        {"P2", 2, "a PGM graymap, magic P2"},
        {"P5", 2, "a PGM graymap, magic P5"},
        {"P3", 2, "a PPM pixmap, magic P3"},
        {"P6", 2, "a PPM pixmap, magic P6"},
        {"P7", 2, "a PAM image, magic P7"},
        {"\x89PNG\r\n\x1A\n", 8, "a PNG image"},
        {"GIF87a", 6, "a GIF image"},
        {"GIF89a", 6, "a GIF image"},
        {"\xFF\xD8\xFF", 3, "a JPEG image"},
        {"II*\0", 4, "a TIFF image"},
        {"MM\0*", 4, "a TIFF image"},
        {"BM", 2, "a BMP image"},
        {"yz", 2, "a YZ bitmap: use yztopbm to read it"},
    };
    for (const auto& k : kinds)
        if (length >= k.length && std::memcmp(start, k.signature, k.length) == 0) return k.kind;
    return nullptr;
}

void* pm_allocrow(int count, int size) {
    if (count < 0 || size <= 0) pm_fail(pm_exit_failure, "internal error: row of %d x %d bytes", count, size);
    const auto bytes = static_cast<size_t>(count) * static_cast<size_t>(size);
    // malloc(0) may give null; one byte keeps a zero-width row valid.
    void* row = std::malloc(bytes > 0 ? bytes : 1);
    if (row == nullptr) pm_error("out of memory for a row of %d pixels", count);
    return row;
}

void pm_freerow(void* row) { std::free(row); }
