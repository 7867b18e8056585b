// SPDX-License-Identifier: MIT
// The command line, the input stream, the output and fatal reports.
#include "pm.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "byte_io.hpp"
#include "core_status.hpp"
#include "platform.hpp"
#include "pm_internal.hpp"
#include "pm_testing.hpp"
#include "yz_format.hpp"

namespace {

// Before main runs, every stream is in binary mode, and so is every file
// opened later: no byte of an image is translated.
[[maybe_unused]] const bool binary_mode = (platform_make_binary_the_default(), true);

constexpr pm_flag no_flags[] = {{nullptr, nullptr, nullptr}};

// Until a program names itself, messages still say where they come from.
constexpr pm_program_info unnamed_program = {"pbm", "pbm", "", "", "", 1, "", no_flags};

// The state of the one run: which program, which input, and where reports
// and output go.
const pm_program_info* program = &unnamed_program;
// The file being read, as named on the command line, or null for standard
// input. A plain pointer, constant before main, so that nothing is built
// before main or destroyed after exit; messages make the name they show of
// it (shown_name) only when there is one to write.
const char* input_file = nullptr;
const char* extra_operand = nullptr;         // the first operand past those the program takes
pm_fatal_hook fatal_hook = nullptr;
FILE* output = nullptr;  // null: standard output
FILE* input = nullptr;  // what a default decoder reads
void (*return_read_ahead)() = nullptr;

// Standard output, written through a sink of its own rather than through
// stdout's buffer: a stdio stream drops what its buffer held when a write
// fails, and a non-blocking standard output fails with EAGAIN whenever its
// reader is slower than the program.
descriptor_sink& standard_output() {
    static descriptor_sink sink(fileno(stdout));
    return sink;
}

// What the programs write: standard output, or the stream a test has set.
class output_sink final : public byte_sink {
public:
    bool write(const unsigned char* bytes, std::size_t count, int* error) override {
        if (output != nullptr) return stream_sink(output).write(bytes, count, error);
        return standard_output().write(bytes, count, error);
    }
};

[[noreturn]] void end_run(int status, const std::string& message) {
    if (fatal_hook != nullptr) fatal_hook(status, message.c_str());
    // The header and the rows before a failure still go out. A failure to
    // write them changes nothing: the run has failed already.
    int error = 0;
    (void)standard_output().flush(&error);
    platform_write_line(stderr, message.c_str());
    std::exit(status);
}

std::string shown_name(const char* name);

// The program's name, the input's name when NAMING_INPUT, then FORMAT
// filled in from ARGS.
__attribute__((format(printf, 2, 0))) std::string compose(bool naming_input, const char* format, va_list args) {
    std::string message = std::string(program->name) + ": ";
    if (naming_input) message += (input_file != nullptr ? shown_name(input_file) : "standard input") + ": ";
    // A message grows to whatever it holds, so that however long a file name
    // is, the message names the program, the file and the reason in full.
    return message + core_format_v(format, args);
}

// How many bytes, from the byte at TEXT on, form one character in UTF-8,
// or 0 when they form none (a stray continuation byte, an overlong or cut
// sequence, a surrogate). END is just past the name.
std::size_t utf8_length(const unsigned char* text, const unsigned char* end) {
    const unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char second_low = 0x80;  // the range of the second byte, which rules out
    unsigned char second_high = 0xBF;  // overlong forms, surrogates and code points past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - text) < length || text[1] < second_low || text[1] > second_high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (text[i] < 0x80 || text[i] > 0xBF) return 0;
    return length;
}

// Whether the LENGTH bytes at TEXT, one character or one byte that is not
// UTF-8, would act on the terminal rather than show: the C0 controls and
// DEL, the C1 controls U+0080 to U+009F written in UTF-8, and the bytes 0x80
// to 0x9F outside UTF-8, which a terminal set to an 8-bit character set
// takes as the same C1 controls (0x9B starts a control sequence, as ESC [
// does).
bool is_control(const unsigned char* text, std::size_t length) {
    if (length == 2) return text[0] == 0xC2 && text[1] <= 0x9F;
    return length == 1 && (text[0] < 0x20 || text[0] == 0x7F || (text[0] >= 0x80 && text[0] <= 0x9F));
}

// Calls EACH(bytes, length, control) for each character of NAME, or each
// byte that is not part of one, in order.
template <class Each>
void for_each_character(const char* name, Each each) {
    const auto* text = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* const end = text + std::strlen(name);
    while (text < end) {
        const std::size_t valid = utf8_length(text, end);
        const std::size_t length = valid > 0 ? valid : 1;
        each(text, length, is_control(text, length));
        text += length;
    }
}

bool has_control(const char* name) {
    bool found = false;
    for_each_character(name, [&](const unsigned char*, std::size_t, bool control) { found = found || control; });
    return found;
}

// NAME as a message shows it: as it is, or, when it holds a control
// character that would break the message's line or act on the terminal, in
// double quotes with C escapes: \a \b \t \n \v \f \r for the controls that
// C names, \xNN for each byte of any other ("scan\n1.pbm", "a\xC2\x9Bb").
std::string shown_name(const char* name) {
    if (!has_control(name)) return name;
    static const char named[] = "\a\b\t\n\v\f\r";
    static const char letters[] = "abtnvfr";
    std::string shown = "\"";
    for_each_character(name, [&](const unsigned char* text, std::size_t length, bool control) {
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char byte = text[i];
            const char* letter = byte != 0 ? std::strchr(named, byte) : nullptr;
            if (control && letter != nullptr) {
                shown += '\\';
                shown += letters[letter - named];
            } else if (control) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
                shown += escape;
            } else {
                if (byte == '\\' || byte == '"') shown += '\\';
                shown += static_cast<char>(byte);
            }
        }
    });
    return shown + '"';
}

// An argument named in a usage message: in single quotes, or as shown_name
// gives it when it needs escapes, which come in double quotes of their own.
std::string quoted_argument(const char* argument) {
    return has_control(argument) ? shown_name(argument) : "'" + std::string(argument) + "'";
}

// The lines that end every usage message: the usage, and where to learn more.
std::string usage_lines(const char* synopsis) {
    return std::string("usage: ") + program->name + " " + synopsis + "\nTry '" + program->name +
           " --help' for more information.";
}

// Whether a file of that NAME can be read: an option that is not one may be
// a file's name.
bool names_a_file(const char* name) {
    FILE* file = platform_open(name, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

[[noreturn]] void usage_error(const char* problem, const char* argument) {
    std::string message = std::string(program->name) + ": " + problem + " " + quoted_argument(argument) + "\n";
    if (names_a_file(argument))
        message += std::string(program->name) + ": to read the file of that name, write " +
                   quoted_argument((std::string("./") + argument).c_str()) + " or put -- before it\n";
    end_run(pm_exit_usage, message + usage_lines(program->synopsis));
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
        std::printf("  %-12s %s\n", flag->name, flag->help);
    std::printf("  %-12s %s\n  %-12s %s\n", "-h, --help", "show this help and exit", "--version",
                "show the version and exit");
    std::printf("  %-12s %s\n  %-12s %s\n  %-12s %s\n\n", "--", "end of options: what follows is an operand even if it",
                "", "starts with '-'; a lone \"-\" still means standard input", "", "(a file named - is ./-)");
    std::printf("A YZ bitmap holds a width and a height of at most %d pixels.\n", yz_max_dimension);
    std::printf("Exit status: 0 after a complete conversion, %d for bad input or a read or\n"
                "write failure, %d for wrong usage.\n",
                pm_exit_failure, pm_exit_usage);
    std::printf("The manual page %s(1) describes the formats and every message.\n", program->name);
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

[[noreturn]] void write_failed(int error) {
    pm_fail(pm_exit_failure, "error writing standard output: %s", std::strerror(error));
}

}  // namespace

void pm_set_program(const pm_program_info& info) { program = &info; }

void pm_out_of_memory() {
    // Made of fixed texts alone, which need no memory. What was written
    // before still goes out, as after any failure.
    int error = 0;
    (void)standard_output().flush(&error);
    std::fputs(program->name, stderr);
    std::fputs(": out of memory\n", stderr);
    std::exit(pm_exit_failure);
}

void pm_run(int argc, char** argv, const pm_program_info& info, void (*convert)(FILE* input)) {
    pm_set_program(info);
    // Memory that cannot be had ends the run with a report at once, from
    // inside operator new: where memory is that short, even the exception
    // it would throw could not be made.
    std::set_new_handler(pm_out_of_memory);
    try {
        platform_utf8_arguments(&argc, &argv);
        pbm_init(&argc, argv);
        if (argc > 2) pm_usage(info.synopsis);
        FILE* const image = argc == 2 ? pm_openr(argv[1]) : stdin;
        convert(image);
        // Standard input may be shared with the next reader, so it is left
        // where the image ends. A file opened here is the process's alone:
        // its offset matters to no one, and the exit closes it.
        if (image == stdin) pm_close(image);
        pm_finish_output();
    } catch (const std::bad_alloc&) {
        pm_out_of_memory();
    }
    std::exit(0);
}

void pm_set_fatal_hook(pm_fatal_hook hook) { fatal_hook = hook; }

void pm_set_output(FILE* stream) {
    int error = 0;
    (void)standard_output().flush(&error);
    output = stream;
}

byte_sink& pm_output_sink() {
    static output_sink sink;
    return sink;
}

FILE* pm_output() { return output != nullptr ? output : stdout; }

void pm_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = compose(true, format, args);
    va_end(args);
    end_run(pm_exit_failure, message);
}

void pm_fail(int status, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = compose(false, format, args);
    va_end(args);
    end_run(status, message);
}

void pm_report(const core_failure& failure) {
    switch (failure.error) {
        case core_error::write_failed: write_failed(failure.system_error);
        case core_error::misuse: pm_fail(pm_exit_failure, "internal error: %s", failure.message.c_str());
        default: pm_error("%s", failure.message.c_str());
    }
}

void pbm_init(int* argc, char** argv) {
    // A program started with no arguments at all (argc 0, which execve
    // allows) has no name in the vector either; nothing is kept or written
    // past the vector's end.
    int kept = *argc > 0 ? 1 : 0;
    bool options_ended = false;
    for (int i = 1; i < *argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended && platform_asks_for_help(argument)) {
            print_help();
            answer_and_exit();
        } else if (options_ended || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            argv[kept++] = argv[i];
        } else if (std::strcmp(argument, "--") == 0) {
            options_ended = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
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
    std::string message;
    if (extra_operand != nullptr)
        message = std::string(program->name) + ": extra operand " + quoted_argument(extra_operand) + "\n";
    end_run(pm_exit_usage, message + usage_lines(synopsis));
}

FILE* pm_openr(const char* name) {
    input_file = nullptr;
    if (std::strcmp(name, "-") == 0) return stdin;
    input_file = name;
    if (platform_is_directory(name)) pm_error("cannot read: %s", std::strerror(EISDIR));
    FILE* file = platform_open(name, "rb");
    if (file == nullptr) pm_error("cannot open: %s", std::strerror(errno));
    return file;
}

void pm_finish_output() {
    int error = 0;
    if (!standard_output().flush(&error)) write_failed(error);
    // What went through stdio (--help, --version, a test's stream): a failed
    // flush marks the stream, and errno still holds the reason, as nothing
    // since the failed write has failed.
    if (std::fflush(pm_output()) != 0 || std::ferror(pm_output()) != 0) write_failed(errno);
    // Some file systems report a failed write only when the file is closed.
    if (pm_output() == stdout && std::fclose(stdout) != 0) write_failed(errno);
}

void pm_set_input(FILE* file, void (*returns_read_ahead)()) {
    input = file;
    return_read_ahead = returns_read_ahead;
}

void pm_close(FILE* file) {
    // What was read ahead of the image goes back to a file that can seek,
    // so that the next reader of the same descriptor starts right after it:
    // the decoder's own read-ahead, or else the stream's.
    if (file == input && return_read_ahead != nullptr) {
        return_read_ahead();
        pm_set_input(nullptr, nullptr);
    } else {
        platform_unread_stream(file);
    }
    // Everything the program needs has been read, so a failure to close the
    // input loses nothing.
    std::fclose(file);
}

