// SPDX-License-Identifier: MIT
// The C interface when memory runs out: each allocation that a whole
// conversion makes inside the library is refused in turn, alone or with
// every one after it. Every call must then return PBMTOYZ_OK or
// PBMTOYZ_ERROR_MEMORY, never throw or abort; a context that failed keeps the
// failure, says what it was and can be freed; and what was written is the
// right bitmap, or a beginning of it after a failure. Under the sanitizers
// LeakSanitizer checks that nothing is left behind.
//
// Each attempt runs in a child process of its own, so that an abort is a
// failed case naming the scenario and the allocation, not the end of the test
// program. The test program replaces operator new and, through the linker's
// --wrap, the malloc, calloc and realloc that the library's objects call; all
// of them count, and refuse, only within a call of the library.
#include "pbmtoyz.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "test_support.hpp"

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* old, size_t size);
// LeakSanitizer's check on demand, where it runs.
int __lsan_do_recoverable_leak_check() __attribute__((weak));
}

namespace {

// Which allocation to refuse. The test runs on one thread.
struct allocation_plan {
    bool counting = false;  // within a call of the library
    long count = 0;         // allocations counted so far
    long refused = 0;       // the one to refuse, from 1; 0 for none
    bool and_after = false;  // and every one after it
};
allocation_plan plan;

bool refuse_next() {
    if (!plan.counting) return false;
    ++plan.count;
    return plan.refused != 0 && (plan.count == plan.refused || (plan.and_after && plan.count > plan.refused));
}

void* allocate(std::size_t size) { return refuse_next() ? nullptr : __real_malloc(size > 0 ? size : 1); }

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    if (refuse_next()) return nullptr;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

// What every operator delete does. Out of line: inlined, free would meet the
// compiler's check that what new gave goes to delete.
[[gnu::noinline]] void release(void* memory) noexcept { std::free(memory); }

void* allocate_or_throw(void* allocated) {
    if (allocated == nullptr) throw std::bad_alloc();
    return allocated;
}

}  // namespace

// Every form of operator new and delete, so that none comes from elsewhere.
void* operator new(std::size_t size) { return allocate_or_throw(allocate(size)); }
void* operator new[](std::size_t size) { return allocate_or_throw(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(allocate_aligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(allocate_aligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, alignment);
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }

// What the library's objects call for malloc, calloc and realloc (--wrap).
extern "C" void* __wrap_malloc(size_t size) {
    if (refuse_next()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(size);
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    if (refuse_next()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_calloc(count, size);
}

extern "C" void* __wrap_realloc(void* old, size_t size) {
    if (refuse_next()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_realloc(old, size);
}

namespace {

// Counts and refuses allocations for the life of the object: around a call
// of the library.
struct counting_allocations {
    counting_allocations() : was(plan.counting) { plan.counting = true; }
    ~counting_allocations() { plan.counting = was; }
    bool was;
};

// Counts none for the life of the object: around the test's own callbacks,
// which the library calls.
struct not_counting_allocations {
    not_counting_allocations() : was(plan.counting) { plan.counting = false; }
    ~not_counting_allocations() { plan.counting = was; }
    bool was;
};

const char* current_call = "";  // for an exception that escapes it

// What a run of a scenario found.
struct outcome {
    std::string fault;    // what was wrong, the first thing; empty when nothing
    std::string message;  // the message of the context that failed, when one did
    bool failed = false;  // a call reported a failure
};

// The calls of one run, made one after another as a careful C program makes
// them: each failure must be PBMTOYZ_ERROR_MEMORY, and the run goes no
// further than the first.
class run_of_calls {
    template <class Call>
    static auto counted(const char* what, const Call& call) {
        current_call = what;
        counting_allocations counting;
        return call();
    }

public:
    // CALL, counted, returns a status. A failure must be
    // PBMTOYZ_ERROR_MEMORY; when the call has a context, MESSAGE gives the
    // context's message, which must not be empty, and CALL made again must
    // return the same failure, which the context keeps.
    bool call(const char* what, const std::function<int()>& call,
              const std::function<const char*()>& message = nullptr) {
        if (result.failed) return false;
        const int status = counted(what, call);
        if (status == PBMTOYZ_OK) return true;
        result.failed = true;
        if (status != PBMTOYZ_ERROR_MEMORY) return note(std::string(what) + " returned " + described(status));
        if (!message) return false;
        const char* text = counted(what, message);
        result.message = text != nullptr ? text : "";
        if (result.message.empty()) return note(std::string(what) + " failed with an empty message");
        const int again = counted(what, call);
        if (again != status) return note(std::string(what) + " made again returned " + described(again));
        return false;
    }

    // A new context from NEW_CONTEXT, counted; null, as memory may leave it, ends
    // the run as a failure.
    template <class Context>
    Context* make(const char* what, Context* (*new_context)()) {
        if (result.failed) return nullptr;
        Context* context = counted(what, new_context);
        if (context == nullptr) result.failed = true;
        return context;
    }

    // FREE_CONTEXT(CONTEXT), counted, when there is one.
    template <class Context>
    void release(const char* what, void (*free_context)(Context*), Context* context) {
        if (context != nullptr) counted(what, [&] { free_context(context); });
    }

    // Checks what was written, once the run is over: the whole of RIGHT after a
    // run that succeeded, a beginning of it at most after a failure.
    void check_written(const std::string& written, const std::string& right) {
        if (result.failed ? right.compare(0, written.size(), written) != 0 || written.size() > right.size()
                          : written != right)
            note("wrote " + std::to_string(written.size()) + " bytes that are not " +
                 (result.failed ? "a beginning of " : "") + "the " + std::to_string(right.size()) + " right ones");
    }

    // Checks what was read, after a run that succeeded.
    void check_read(const std::string& read, const std::string& right) {
        if (!result.failed && read != right) note("read rows that are not the image's");
    }

    bool note(const std::string& fault) {
        if (result.fault.empty()) result.fault = fault;
        return false;
    }

    outcome result;

private:
    static std::string described(int status) {
        return std::to_string(status) + " (" + pbmtoyz_strerror(status) + ")";
    }
};

// ---- where the bytes come from and go to

enum class end_kind { buffer, callback, file, descriptor };

const char* name_of(end_kind kind) {
    switch (kind) {
        case end_kind::buffer: return "a buffer";
        case end_kind::callback: return "a callback";
        case end_kind::file: return "a FILE";
        case end_kind::descriptor: return "a descriptor";
    }
    return "";
}

// A read callback over a string, in pieces of 5 bytes.
struct string_reader {
    std::string bytes;
    std::size_t next = 0;
    static int read(void* user, void* buffer, size_t size, size_t* got) {
        not_counting_allocations own;
        auto* self = static_cast<string_reader*>(user);
        *got = self->bytes.copy(static_cast<char*>(buffer), std::min<size_t>(size, 5), self->next);
        self->next += *got;
        return 0;
    }
};

// A write callback collecting into a string.
struct string_writer {
    std::string bytes;
    static int write(void* user, const void* data, size_t size) {
        not_counting_allocations own;
        static_cast<string_writer*>(user)->bytes.append(static_cast<const char*>(data), size);
        return 0;
    }
};

// A temporary file holding BYTES, read from the start.
FILE* file_holding(const std::string& bytes) {
    FILE* file = std::tmpfile();
    if (file == nullptr) return nullptr;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::rewind(file);
    return file;
}

// What FILE holds, from the start.
std::string contents(FILE* file) {
    std::fflush(file);
    std::string bytes;
    std::rewind(file);
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    return bytes;
}

// ---- the image

constexpr int width = 13;  // pad bits in every packed row
constexpr int height = 5;
const std::string pixels = random_pixels(width, height, 11);

// The rows of the image in LAYOUT one after another, with every pad bit of
// a packed row set when PAD_SET (the library must clear them).
std::string rows_in(int layout, bool pad_set = false) {
    const std::size_t stride = pbmtoyz_row_size(width, layout);
    std::string rows(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
        char* row = &rows[stride * static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const bool black = pixels[static_cast<std::size_t>(y * width + x)] == '1';
            if (layout == PBMTOYZ_ROW_BYTES)
                row[x] = black ? 1 : 0;
            else if (black)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        if (layout == PBMTOYZ_ROW_PACKED && pad_set) row[stride - 1] = static_cast<char>(row[stride - 1] | 0x07);
    }
    return rows;
}

const char* layout_name(int layout) { return layout == PBMTOYZ_ROW_BYTES ? "rows one byte per pixel" : "packed rows"; }

// ---- the scenarios: whole conversions through the C interface

// pbmtoyz_convert of a raw or plain PBM image, from and to KIND.
outcome convert(bool raw, end_kind kind) {
    const std::string pbm = raw ? as_raw_pbm(width, height, pixels, 0xFF) : as_plain_pbm(width, height, pixels);
    const std::string right = expected_yz(width, height, pixels);
    string_reader in{pbm};
    string_writer out;
    std::string buffer(right.size(), '\0');
    FILE* input = kind == end_kind::file || kind == end_kind::descriptor ? file_holding(pbm) : nullptr;
    FILE* output = kind == end_kind::file || kind == end_kind::descriptor ? std::tmpfile() : nullptr;
    run_of_calls run;
    if ((kind == end_kind::file || kind == end_kind::descriptor) && (input == nullptr || output == nullptr)) {
        run.note("no temporary file");
        return run.result;
    }

    pbmtoyz_pbm_reader* reader = run.make("pbmtoyz_pbm_reader_new", pbmtoyz_pbm_reader_new);
    pbmtoyz_encoder* encoder = run.make("pbmtoyz_encoder_new", pbmtoyz_encoder_new);
    const auto reader_message = [&] { return pbmtoyz_pbm_reader_message(reader); };
    const auto encoder_message = [&] { return pbmtoyz_encoder_message(encoder); };
    run.call("setting the reader's input", [&]() -> int {
        switch (kind) {
            case end_kind::buffer: return pbmtoyz_pbm_reader_set_buffer(reader, pbm.data(), pbm.size());
            case end_kind::callback: return pbmtoyz_pbm_reader_set_callback(reader, string_reader::read, &in);
            case end_kind::file: return pbmtoyz_pbm_reader_set_file(reader, input);
            case end_kind::descriptor: return pbmtoyz_pbm_reader_set_fd(reader, fileno(input));
        }
        return PBMTOYZ_ERROR_ARGUMENT;
    }, reader_message);
    run.call("setting the encoder's output", [&]() -> int {
        switch (kind) {
            case end_kind::buffer: return pbmtoyz_encoder_set_buffer(encoder, buffer.data(), buffer.size());
            case end_kind::callback: return pbmtoyz_encoder_set_callback(encoder, string_writer::write, &out);
            case end_kind::file: return pbmtoyz_encoder_set_file(encoder, output);
            case end_kind::descriptor: return pbmtoyz_encoder_set_fd(encoder, fileno(output));
        }
        return PBMTOYZ_ERROR_ARGUMENT;
    }, encoder_message);
    // The message of whichever context failed.
    run.call("pbmtoyz_convert", [&] { return pbmtoyz_convert(reader, encoder); },
             [&] { return *reader_message() != '\0' ? reader_message() : encoder_message(); });
    const std::size_t size = encoder != nullptr ? pbmtoyz_encoder_size(encoder) : 0;
    run.release("pbmtoyz_pbm_reader_free", pbmtoyz_pbm_reader_free, reader);
    run.release("pbmtoyz_encoder_free", pbmtoyz_encoder_free, encoder);

    switch (kind) {
        case end_kind::buffer: run.check_written(buffer.substr(0, size), right); break;
        case end_kind::callback: run.check_written(out.bytes, right); break;
        case end_kind::file:
        case end_kind::descriptor: run.check_written(contents(output), right); break;
    }
    if (input != nullptr) std::fclose(input);
    if (output != nullptr) std::fclose(output);
    return run.result;
}

// pbmtoyz_encode of the image held in LAYOUT.
outcome encode_whole(int layout) {
    const std::string rows = rows_in(layout, true);
    const std::string right = expected_yz(width, height, pixels);
    const pbmtoyz_dimensions dimensions = {width, height};
    std::string yz(right.size(), '\0');
    std::size_t size = 0;
    run_of_calls run;
    run.call("pbmtoyz_encode",
             [&] { return pbmtoyz_encode(&dimensions, rows.data(), layout, yz.data(), yz.size(), &size); });
    run.check_written(yz.substr(0, size), right);
    return run.result;
}

// pbmtoyz_decode of the image's bitmap into LAYOUT.
outcome decode_whole(int layout) {
    const std::string yz = expected_yz(width, height, pixels);
    std::string rows(rows_in(layout).size(), '\0');
    pbmtoyz_dimensions dimensions = {0, 0};
    run_of_calls run;
    run.call("pbmtoyz_decode", [&] {
        return pbmtoyz_decode(yz.data(), yz.size(), width, height, &dimensions, rows.data(), rows.size(), layout);
    });
    run.check_read(rows, rows_in(layout));
    return run.result;
}

// An encoder given the rows one at a time in LAYOUT: one byte per pixel into
// a buffer, or packed with their pad bits set (which the encoder copies to
// clear) into a callback.
outcome encode_by_rows(int layout) {
    const std::string rows = rows_in(layout, true);
    const std::size_t stride = pbmtoyz_row_size(width, layout);
    const std::string right = expected_yz(width, height, pixels);
    const pbmtoyz_dimensions dimensions = {width, height};
    std::string buffer(right.size(), '\0');
    string_writer out;
    const bool to_buffer = layout == PBMTOYZ_ROW_BYTES;
    run_of_calls run;
    pbmtoyz_encoder* encoder = run.make("pbmtoyz_encoder_new", pbmtoyz_encoder_new);
    const auto message = [&] { return pbmtoyz_encoder_message(encoder); };
    run.call("setting the encoder's output", [&] {
        return to_buffer ? pbmtoyz_encoder_set_buffer(encoder, buffer.data(), buffer.size())
                         : pbmtoyz_encoder_set_callback(encoder, string_writer::write, &out);
    }, message);
    run.call("pbmtoyz_encoder_write_header", [&] { return pbmtoyz_encoder_write_header(encoder, &dimensions); },
             message);
    for (int y = 0; y < height; ++y)
        run.call("pbmtoyz_encoder_write_row",
                 [&] { return pbmtoyz_encoder_write_row(encoder, rows.data() + stride * y, layout); }, message);
    run.call("pbmtoyz_encoder_finish", [&] { return pbmtoyz_encoder_finish(encoder); }, message);
    const std::size_t size = encoder != nullptr ? pbmtoyz_encoder_size(encoder) : 0;
    run.release("pbmtoyz_encoder_free", pbmtoyz_encoder_free, encoder);
    run.check_written(to_buffer ? buffer.substr(0, size) : out.bytes, right);
    return run.result;
}

// A reader of either kind (a decoder or a PBM reader, through READER's
// functions) reading the rows one at a time, one byte per pixel, from a buffer.
template <class Reader>
outcome read_by_rows(const std::string& input, Reader* (*make)(), void (*free)(Reader*),
                     int (*set_buffer)(Reader*, const void*, size_t),
                     int (*read_header)(Reader*, pbmtoyz_dimensions*), int (*read_row)(Reader*, void*, int),
                     const char* (*message_of)(const Reader*)) {
    const std::string right = rows_in(PBMTOYZ_ROW_BYTES);
    std::string rows(right.size(), '\0');
    pbmtoyz_dimensions dimensions = {0, 0};
    run_of_calls run;
    Reader* reader = run.make("making the reader", make);
    const auto message = [&] { return message_of(reader); };
    run.call("setting the reader's input", [&] { return set_buffer(reader, input.data(), input.size()); }, message);
    run.call("reading the header", [&] { return read_header(reader, &dimensions); }, message);
    if (!run.result.failed && (dimensions.width != width || dimensions.height != height))
        run.note("read the wrong dimensions");
    for (int y = 0; y < height; ++y)
        run.call("reading a row",
                 [&] { return read_row(reader, &rows[static_cast<std::size_t>(width * y)], PBMTOYZ_ROW_BYTES); },
                 message);
    run.release("freeing the reader", free, reader);
    run.check_read(rows, right);
    return run.result;
}

struct scenario {
    std::string name;
    std::function<outcome()> run;
};

std::vector<scenario> scenarios() {
    std::vector<scenario> all;
    for (bool raw : {true, false})
        for (end_kind kind : {end_kind::buffer, end_kind::callback, end_kind::file, end_kind::descriptor})
            all.push_back({std::string("pbmtoyz_convert of a ") + (raw ? "raw" : "plain") + " PBM image from and to " +
                               name_of(kind),
                           [=] { return convert(raw, kind); }});
    for (int layout : {PBMTOYZ_ROW_PACKED, PBMTOYZ_ROW_BYTES}) {
        all.push_back({std::string("pbmtoyz_encode of ") + layout_name(layout), [=] { return encode_whole(layout); }});
        all.push_back({std::string("pbmtoyz_decode into ") + layout_name(layout), [=] { return decode_whole(layout); }});
        all.push_back({std::string("an encoder written ") + layout_name(layout) + " one at a time",
                       [=] { return encode_by_rows(layout); }});
    }
    all.push_back({"a decoder read a row at a time, one byte per pixel", [] {
                       return read_by_rows(expected_yz(width, height, pixels), pbmtoyz_decoder_new,
                                           pbmtoyz_decoder_free, pbmtoyz_decoder_set_buffer,
                                           pbmtoyz_decoder_read_header, pbmtoyz_decoder_read_row,
                                           pbmtoyz_decoder_message);
                   }});
    all.push_back({"a PBM reader read a row at a time, one byte per pixel", [] {
                       return read_by_rows(as_plain_pbm(width, height, pixels), pbmtoyz_pbm_reader_new,
                                           pbmtoyz_pbm_reader_free, pbmtoyz_pbm_reader_set_buffer,
                                           pbmtoyz_pbm_reader_read_header, pbmtoyz_pbm_reader_read_row,
                                           pbmtoyz_pbm_reader_message);
                   }});
    return all;
}

// ---- one attempt, in a child process

struct attempt {
    long allocations = 0;  // counted within calls of the library
    outcome found;
};

void write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

std::string read_all(int fd) {
    std::string bytes;
    char block[4096];
    for (ssize_t got; (got = read(fd, block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

// TEXT with its line breaks shown, for a failure's one line.
std::string one_line(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, " | ");
    return text;
}

// The child's side: runs RUN with the plan armed, and reports the count, then
// the fault and the message, each a length and the bytes.
[[noreturn]] void attempt_in_child(const std::function<outcome()>& run, long refused, bool and_after, int report) {
    alarm(60);  // a run that hangs fails too
    plan = allocation_plan{};
    plan.refused = refused;
    plan.and_after = and_after;
    outcome found;
    try {
        found = run();
    } catch (const std::exception& error) {
        plan.counting = false;
        found.fault = std::string("an exception escaped from ") + current_call + ": " + error.what();
    } catch (...) {
        plan.counting = false;
        found.fault = std::string("an exception escaped from ") + current_call;
    }
    plan.counting = false;
    if (found.fault.empty() && __lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0)
        found.fault = "memory leaked";
    write_all(report, std::to_string(plan.count) + "\n" + std::to_string(found.fault.size()) + "\n" + found.fault +
                          std::to_string(found.message.size()) + "\n" + found.message);
    _exit(0);
}

// RUN in a child, refusing allocation REFUSED (none when 0), and every one
// after it when AND_AFTER.
attempt attempt_run(const std::function<outcome()>& run, long refused, bool and_after) {
    attempt result;
    int report[2];
    FILE* errors = std::tmpfile();
    if (errors == nullptr || pipe(report) != 0) {
        result.found.fault = "no pipe or temporary file for the child";
        return result;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        dup2(fileno(errors), STDERR_FILENO);
        attempt_in_child(run, refused, and_after, report[1]);
    }
    close(report[1]);
    const std::string reported = child > 0 ? read_all(report[0]) : "";
    close(report[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        std::fclose(errors);
        result.found.fault = "no child process";
        return result;
    }
    const std::string standard_error = contents(errors);
    std::fclose(errors);
    const std::string said = standard_error.empty() ? "" : "; standard error: " + one_line(standard_error);
    if (WIFSIGNALED(status)) {
        result.found.fault = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                             strsignal(WTERMSIG(status)) + ")" + said;
        return result;
    }
    if (WEXITSTATUS(status) != 0) {
        result.found.fault = "exit status " + std::to_string(WEXITSTATUS(status)) + said;
        return result;
    }
    // The count, then the fault and the message.
    std::size_t at = 0;
    const auto number = [&] {
        const std::size_t end = reported.find('\n', at);
        const long value = std::strtol(reported.c_str() + at, nullptr, 10);
        at = end == std::string::npos ? reported.size() : end + 1;
        return value;
    };
    const auto text = [&] {
        const auto length = static_cast<std::size_t>(number());
        std::string taken = reported.substr(at, length);
        at += length;
        return taken;
    };
    result.allocations = number();
    result.found.fault = text();
    result.found.message = text();
    if (!result.found.fault.empty()) result.found.fault += said;
    return result;
}

// Every allocation of a successful run of RUN refused in turn, alone and with
// every one after it: the faults, one a line, each naming the allocation and
// the way it was refused; empty when there are none. *COUNT, when given,
// is the successful run's count.
std::vector<std::string> faults_of(const std::function<outcome()>& run, long* count = nullptr) {
    const attempt clean = attempt_run(run, 0, false);
    if (count != nullptr) *count = clean.allocations;
    if (!clean.found.fault.empty() || clean.found.failed)
        return {"with memory to spare: " + (clean.found.fault.empty() ? "a call failed" : clean.found.fault)};
    if (clean.allocations == 0) return {"no allocation counted: the replacements are not reached"};
    std::vector<std::string> faults;
    for (bool and_after : {false, true}) {
        for (long n = 1; n <= clean.allocations; ++n) {
            const attempt refused = attempt_run(run, n, and_after);
            if (!refused.found.fault.empty())
                faults.push_back("allocation " + std::to_string(n) + " of " + std::to_string(clean.allocations) +
                                 (and_after ? " and every one after" : " alone") + ": " + refused.found.fault);
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

TEST(LibraryAllocationFailure, EveryAllocationOfEachConversionRefusedInTurn) {
    for (const scenario& each : scenarios()) {
        long count = 0;
        const std::vector<std::string> faults = faults_of(each.run, &count);
        EXPECT_TRUE(faults.empty()) << each.name << ", " << count << " allocations:" << joined(faults);
    }
}

// The harness itself, on calls planted instead of the library's: one that
// handles every refusal passes for every allocation; one that lets
// std::bad_alloc out, and one that aborts, fail at the allocation refused; and
// the library's own malloc, for a plain image's row, is reached and refused.
int planted_careful_call() {
    int* numbers = new (std::nothrow) int[4];
    void* bytes = std::malloc(16);
    std::vector<int> grown;
    bool grew = true;
    try {
        grown.resize(100);
    } catch (const std::bad_alloc&) {
        grew = false;
    }
    const int status = numbers != nullptr && bytes != nullptr && grew ? PBMTOYZ_OK : PBMTOYZ_ERROR_MEMORY;
    delete[] numbers;
    std::free(bytes);
    return status;
}

outcome planted(int (*call)()) {
    run_of_calls run;
    run.call("the planted call", call);
    return run.result;
}

void throw_out_of(void (*function)()) noexcept { function(); }

TEST(LibraryAllocationFailure, TheHarnessTellsAHandledFailureFromAThrowOrAnAbort) {
    long count = 0;
    EXPECT_EQ(faults_of([] { return planted(planted_careful_call); }, &count), std::vector<std::string>());
    EXPECT_EQ(count, 3);

    const std::vector<std::string> thrown = faults_of([] {
        return planted([]() -> int {
            delete new int(1);
            delete new int(2);
            return PBMTOYZ_OK;
        });
    });
    ASSERT_EQ(thrown.size(), 4u) << joined(thrown);
    EXPECT_EQ(thrown[1].rfind("allocation 2 of 2 alone: an exception escaped from the planted call: std::bad_alloc", 0),
              0u)
        << thrown[1];

    const std::vector<std::string> aborted = faults_of([] {
        return planted([]() -> int {
            throw_out_of([] { delete new int(1); });
            return PBMTOYZ_OK;
        });
    });
    ASSERT_EQ(aborted.size(), 2u) << joined(aborted);
    EXPECT_NE(aborted[0].find("allocation 1 of 1 alone: killed by signal " + std::to_string(SIGABRT)),
              std::string::npos)
        << aborted[0];
    EXPECT_NE(aborted[0].find("std::bad_alloc"), std::string::npos) << aborted[0];

    // Under LeakSanitizer, a call that loses what it had when a later
    // allocation is refused.
    if (__lsan_do_recoverable_leak_check != nullptr) {
        const std::vector<std::string> leaked = faults_of([] {
            return planted([]() -> int {
                void* first = std::malloc(8);
                asm volatile("" : : "r"(first) : "memory");  // kept, as a caller's would be
                int* second = new (std::nothrow) int(2);
                if (second == nullptr) return PBMTOYZ_ERROR_MEMORY;
                delete second;
                std::free(first);
                return PBMTOYZ_OK;
            });
        });
        ASSERT_FALSE(leaked.empty());
        EXPECT_EQ(leaked[0].rfind("allocation 2 of 2 alone: memory leaked", 0), 0u) << joined(leaked);
    }

    // The row buffer of a plain image comes from the library's std::malloc.
    bool row_refused = false;
    const auto convert_plain = [] { return convert(false, end_kind::buffer); };
    const attempt clean = attempt_run(convert_plain, 0, false);
    for (long n = 1; n <= clean.allocations; ++n)
        row_refused = row_refused || attempt_run(convert_plain, n, false).found.message ==
                                         "out of memory for a row of " + std::to_string(width) + " pixels";
    EXPECT_TRUE(row_refused);
}

}  // namespace
