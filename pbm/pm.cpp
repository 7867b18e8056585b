// SPDX-License-Identifier: MIT
// The command line, the input stream, row buffers and fatal reports.
#include "pbm.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pbm_testing.hpp"
#include "pm_io.hpp"

namespace {

constexpr pm_flag no_flags[] = {{nullptr, nullptr, nullptr}};

// Until a program names itself, messages still say where they come from.
constexpr pm_program_info unnamed_program = {"pbm", "", "", "", no_flags};

const pm_program_info* program = &unnamed_program;
const char* input_name = "standard input";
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

bool is_directory(FILE* file) {
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

[[noreturn]] void usage_error(const char* problem, const char* argument) {
    char message[max_message_length];
    std::snprintf(message, sizeof message, "%s: %s '%s'\nusage: %s %s", program->name, problem,
                  argument, program->name, program->synopsis);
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

    int kept = 1;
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
            std::printf("%s %s\n", program->name, program->version);
            answer_and_exit();
        } else if (!take_flag(argument)) {
            usage_error("unknown option", argument);
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
}

void pm_usage(const char* synopsis) {
    char message[max_message_length];
    std::snprintf(message, sizeof message, "usage: %s %s", program->name, synopsis);
    end_run(pm_exit_usage, message);
}

FILE* pm_openr(const char* name) {
    if (std::strcmp(name, "-") == 0) {
        input_name = "standard input";
        return stdin;
    }
    input_name = name;
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr) pm_error("cannot open: %s", std::strerror(errno));
    if (is_directory(file)) {
        std::fclose(file);
        pm_error("cannot read: %s", std::strerror(EISDIR));
    }
    return file;
}

void pm_finish_output() {
    // errno still holds the reason when the failed write came before the flush.
    if (std::fflush(pm_output()) != 0 || std::ferror(pm_output()))
        pm_fail(pm_exit_failure, "error writing standard output: %s", std::strerror(errno));
}

void pm_close(FILE* file) {
    // Everything the program needs has been read, so a failure to close the
    // input loses nothing.
    std::fclose(file);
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
