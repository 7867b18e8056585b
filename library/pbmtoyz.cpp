// SPDX-License-Identifier: MIT
// The C interface over the core's contexts. Each C context owns its source
// or sink and the core context that reads or writes through it, and keeps
// the first failure as a status and a message.
#include "pbmtoyz.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "byte_io.hpp"
#include "convert.hpp"
#include "core_status.hpp"
#include "file_kind.hpp"
#include "packed_row.hpp"
#include "pbm_decoder.hpp"
#include "platform.hpp"
#include "yz_decoder.hpp"
#include "yz_encoder.hpp"
#include "yz_format.hpp"

namespace {

static_assert(PBMTOYZ_MAX_DIMENSION == yz_max_dimension, "the header says what the format holds");
static_assert(PBMTOYZ_VERSION_MAJOR == PBMTOYZ_PROJECT_VERSION_MAJOR &&
                  PBMTOYZ_VERSION_MINOR == PBMTOYZ_PROJECT_VERSION_MINOR &&
                  PBMTOYZ_VERSION_PATCH == PBMTOYZ_PROJECT_VERSION_PATCH,
              "the header's version is project(VERSION) in CMakeLists.txt");

int status_of(core_error error) {
    switch (error) {
        case core_error::none: return PBMTOYZ_OK;
        case core_error::read_failed: return PBMTOYZ_ERROR_READ;
        case core_error::write_failed: return PBMTOYZ_ERROR_WRITE;
        case core_error::truncated: return PBMTOYZ_ERROR_TRUNCATED;
        case core_error::not_pbm: return PBMTOYZ_ERROR_NOT_PBM;
        case core_error::bad_pbm: return PBMTOYZ_ERROR_BAD_PBM;
        case core_error::not_yz: return PBMTOYZ_ERROR_NOT_YZ;
        case core_error::bad_yz: return PBMTOYZ_ERROR_BAD_YZ;
        case core_error::too_large: return PBMTOYZ_ERROR_TOO_LARGE;
        case core_error::over_limit: return PBMTOYZ_ERROR_LIMIT;
        case core_error::out_of_memory: return PBMTOYZ_ERROR_MEMORY;
        case core_error::misuse: return PBMTOYZ_ERROR_ARGUMENT;
    }
    return PBMTOYZ_ERROR_ARGUMENT;
}

// The caller's read function as a source.
class callback_source final : public byte_source {
public:
    callback_source(pbmtoyz_read_function function, void* user) : read_(function), user_(user) {}
    long read(unsigned char* buffer, std::size_t size, int* error) override {
        std::size_t got = 0;
        const int failed = read_(user_, buffer, size, &got);
        if (failed != 0) {
            *error = failed;
            return -1;
        }
        waits_ = 0;
        return static_cast<long>(got < size ? got : size);
    }

    // A callback that answered EAGAIN cannot be waited on as a descriptor
    // is: it is asked again at once a few times, then after a pause each
    // time, so that one that keeps answering EAGAIN costs no processor.
    void wait_readable() override {
        constexpr int tries_at_once = 16;
        if (++waits_ > tries_at_once) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    pbmtoyz_read_function read_;
    void* user_;
    int waits_ = 0;
};

// The caller's write function as a sink.
class callback_sink final : public byte_sink {
public:
    callback_sink(pbmtoyz_write_function function, void* user) : write_(function), user_(user) {}
    bool write(const unsigned char* bytes, std::size_t count, int* error) override {
        *error = write_(user_, bytes, count);
        return *error == 0;
    }

private:
    pbmtoyz_write_function write_;
    void* user_;
};

// The caller's buffer as a sink, which takes no more than it holds.
class buffer_sink final : public byte_sink {
public:
    buffer_sink(void* buffer, std::size_t capacity) : bytes_(static_cast<unsigned char*>(buffer)), capacity_(capacity) {}
    bool write(const unsigned char* bytes, std::size_t count, int* error) override {
        if (count > capacity_ - size_) {
            full = true;
            *error = ENOBUFS;
            return false;
        }
        if (count > 0) std::memcpy(bytes_ + size_, bytes, count);
        size_ += count;
        return true;
    }
    bool full = false;

private:
    unsigned char* bytes_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

// Counts what reaches the sink beneath, for pbmtoyz_encoder_size.
class counting_sink final : public byte_sink {
public:
    explicit counting_sink(std::unique_ptr<byte_sink> sink) : sink_(std::move(sink)) {}
    bool write(const unsigned char* bytes, std::size_t count, int* error) override {
        if (!sink_->write(bytes, count, error)) return false;
        size += count;
        return true;
    }
    byte_sink& beneath() { return *sink_; }
    std::size_t size = 0;

private:
    std::unique_ptr<byte_sink> sink_;
};

bool is_layout(int layout) { return layout == PBMTOYZ_ROW_PACKED || layout == PBMTOYZ_ROW_BYTES; }

// What every C context shares: its first failure, and whether one of its
// calls is running.
struct failure_state {
    int status = PBMTOYZ_OK;
    std::string message;
    const char* fixed_message = nullptr;  // a static text, where no memory held the message
    bool in_call = false;

    const char* text() const { return fixed_message != nullptr ? fixed_message : message.c_str(); }

    int fail(int code, std::string text) noexcept {
        if (status == PBMTOYZ_OK) {
            status = code;
            message = std::move(text);
        }
        return status;
    }
    // A fixed text, made a string out of line: the calls that succeed, a
    // row at a time, then build no string and keep a short frame. Where no
    // memory holds the string, the static text itself is kept.
    [[gnu::cold, gnu::noinline]] int fail(int code, const char* static_text) noexcept {
        try {
            return fail(code, std::string(static_text));
        } catch (const std::bad_alloc&) {
            if (status == PBMTOYZ_OK) fixed_message = static_text;
            return fail(code, std::string());
        }
    }
    // Where no memory holds a copy of the core's message, the status's own
    // text stands for it.
    int fail(const core_failure& failure) noexcept {
        const int code = status_of(failure.error);
        try {
            return fail(code, failure.message);
        } catch (const std::bad_alloc&) {
            if (status == PBMTOYZ_OK) fixed_message = pbmtoyz_strerror(code);
            return fail(code, std::string());
        }
    }
    // Short enough for the string's own room: it takes no allocation.
    int fail_out_of_memory() noexcept { return fail(PBMTOYZ_ERROR_MEMORY, "out of memory"); }
};

// Runs WORK, the body of a C call on the context STATE, and returns what it
// returns, or the context's first failure when the call left one. Every C
// call on a context goes through here: no exception leaves the library (an
// allocation that fails is PBMTOYZ_ERROR_MEMORY), and a call on a context
// from inside one of its own calls, from a callback, fails the context
// instead of changing it under the call that runs, which then returns that
// failure too.
template <class Work>
int run_call(failure_state* state, Work work) noexcept {
    if (state == nullptr) return PBMTOYZ_ERROR_ARGUMENT;
    if (state->in_call) return state->fail(PBMTOYZ_ERROR_ARGUMENT, "a call on the context from inside one of its calls");
    state->in_call = true;
    int result = PBMTOYZ_OK;
    try {
        result = work();
    } catch (const std::bad_alloc&) {
        result = state->fail_out_of_memory();
    } catch (const std::length_error&) {
        result = state->fail_out_of_memory();
    }
    state->in_call = false;
    return state->status != PBMTOYZ_OK ? state->status : result;
}

// A decoder of either format, as both C readers use it, with the header its
// decoder reads.
template <class Decoder, class Header>
struct reader_state : failure_state {
    std::unique_ptr<byte_source> source;
    std::unique_ptr<Decoder> decoder;
    int largest;  // the largest dimension the format's header can give
    int max_width;
    int max_height;
    bool header_read = false;
    pbmtoyz_dimensions dimensions = {0, 0};
    int rows_read = 0;
    std::vector<unsigned char> packed;  // a row, for rows one byte per pixel

    explicit reader_state(int largest_dimension)
        : largest(largest_dimension), max_width(largest_dimension), max_height(largest_dimension) {}
    ~reader_state() {
        if (decoder) decoder->return_read_ahead();
    }

    int set_source(std::unique_ptr<byte_source> new_source) {
        if (status != PBMTOYZ_OK) return status;
        if (source) return fail(PBMTOYZ_ERROR_ARGUMENT, "the input is set already");
        source = std::move(new_source);
        return PBMTOYZ_OK;
    }

    int set_limits(int width, int height) {
        if (status != PBMTOYZ_OK) return status;
        if (width < 0 || height < 0) return fail(PBMTOYZ_ERROR_ARGUMENT, "a negative limit");
        if (width > largest || height > largest)
            return fail(PBMTOYZ_ERROR_ARGUMENT, "a limit past the largest dimension a header can give");
        if (decoder) return fail(PBMTOYZ_ERROR_ARGUMENT, "limits set after the header");
        max_width = width;
        max_height = height;
        return PBMTOYZ_OK;
    }

    int read_header(pbmtoyz_dimensions* out) {
        if (status != PBMTOYZ_OK) return status;
        if (out == nullptr) return fail(PBMTOYZ_ERROR_ARGUMENT, "no place for the dimensions");
        if (!source) return fail(PBMTOYZ_ERROR_ARGUMENT, "the header read before the input was set");
        if (decoder) return fail(PBMTOYZ_ERROR_ARGUMENT, "the header read twice");
        decoder.reset(new (std::nothrow) Decoder(*source));
        if (!decoder) return fail(PBMTOYZ_ERROR_MEMORY, "out of memory for the decoder");
        decoder->set_limits(max_width, max_height);
        Header header{};
        if (!decoder->read_header(&header)) return fail_decoding(decoder->failure());
        header_read = true;
        dimensions = {header.width, header.height};
        *out = dimensions;
        return PBMTOYZ_OK;
    }

    // FAILURE of the decoder, with the kind of file named where the input is
    // not in the format, as the programs name it; where no memory holds
    // those words, the decoder's own stand.
    int fail_decoding(const core_failure& failure) noexcept {
        try {
            return fail(name_file_kind(failure, decoder->start(), decoder->start_size()));
        } catch (const std::bad_alloc&) {
            return fail(failure);
        }
    }

    int read_row(void* row, int layout) {
        if (status != PBMTOYZ_OK) return status;
        if (!is_layout(layout)) return fail(PBMTOYZ_ERROR_ARGUMENT, "an unknown layout");
        // A row of no pixels may be null.
        if (row == nullptr && dimensions.width > 0) return fail(PBMTOYZ_ERROR_ARGUMENT, "no row");
        if (!header_read || rows_read >= dimensions.height)
            return fail(PBMTOYZ_ERROR_ARGUMENT, "row read outside the image");
        unsigned char* packed_row = static_cast<unsigned char*>(row);
        if (layout == PBMTOYZ_ROW_BYTES) {
            if (packed.empty()) packed.resize(static_cast<std::size_t>(packed_row_bytes(dimensions.width)) + 1);
            packed_row = packed.data();
        }
        if (!decoder->read_row(packed_row)) return fail(decoder->failure());
        clear_pad_bits(packed_row, dimensions.width);
        if (layout == PBMTOYZ_ROW_BYTES) unpack_pixels(packed_row, dimensions.width, static_cast<unsigned char*>(row));
        ++rows_read;
        return PBMTOYZ_OK;
    }
};

// The input a caller gives a reader: a null pointer or a negative
// descriptor is refused.
template <class State, class Source>
int set_source(State* state, bool valid, Source make) {
    return run_call(state, [&]() -> int {
        if (!valid) return state->fail(PBMTOYZ_ERROR_ARGUMENT, "no input");
        std::unique_ptr<byte_source> source(make());
        if (!source) return state->fail(PBMTOYZ_ERROR_MEMORY, "out of memory for the input");
        return state->set_source(std::move(source));
    });
}

// The four kinds of input, the same for both readers.
template <class State>
int set_buffer_source(State* state, const void* bytes, std::size_t size) {
    return set_source(state, bytes != nullptr || size == 0, [&] {
        return new (std::nothrow) memory_source(static_cast<const unsigned char*>(bytes), size);
    });
}

template <class State>
int set_callback_source(State* state, pbmtoyz_read_function read, void* user) {
    return set_source(state, read != nullptr, [&] { return new (std::nothrow) callback_source(read, user); });
}

template <class State>
int set_file_source(State* state, FILE* file) {
    return set_source(state, file != nullptr, [&] { return new (std::nothrow) stream_source(file); });
}

template <class State>
int set_fd_source(State* state, int fd) {
    return set_source(state, fd >= 0, [&] { return new (std::nothrow) descriptor_source(fd); });
}

}  // namespace

struct pbmtoyz_decoder : reader_state<yz_decoder, yz_dimensions> {
    pbmtoyz_decoder() : reader_state(yz_max_dimension) {}
};

struct pbmtoyz_pbm_reader : reader_state<pbm_decoder, pbm_header> {
    pbmtoyz_pbm_reader() : reader_state(INT_MAX) {}
};

struct pbmtoyz_encoder : failure_state {
    std::unique_ptr<counting_sink> sink;
    buffer_sink* buffer = nullptr;  // the sink beneath, when it is the caller's buffer
    FILE* file = nullptr;           // flushed at the finish
    descriptor_sink* descriptor = nullptr;  // the sink beneath, when it is a descriptor: flushed at the finish
    std::unique_ptr<yz_encoder> encoder;
    pbmtoyz_dimensions dimensions = {0, 0};
    int rows_written = 0;
    bool finished = false;
    std::vector<unsigned char> packed;  // a row, for rows given one byte per pixel or with pad bits

    // What the encoder accepted reaches a descriptor when it is freed, as it
    // does at the finish or a failure.
    ~pbmtoyz_encoder() {
        int error = 0;
        if (descriptor != nullptr) (void)descriptor->flush(&error);
    }

    int set_sink(std::unique_ptr<byte_sink> new_sink) {
        if (status != PBMTOYZ_OK) return status;
        if (sink) return fail(PBMTOYZ_ERROR_ARGUMENT, "the output is set already");
        sink.reset(new (std::nothrow) counting_sink(std::move(new_sink)));
        if (!sink) return fail(PBMTOYZ_ERROR_MEMORY, "out of memory for the output");
        return PBMTOYZ_OK;
    }

    // What the encoder accepted and its descriptor's buffer still holds
    // goes out, after a failure too, as the programs write the header and
    // the whole rows before a failure (a FILE holds them already). A write
    // that fails then is kept only when nothing else failed first.
    void deliver() {
        int error = 0;
        if (descriptor != nullptr && !descriptor->flush(&error)) fail(core_write_failure(error));
    }

    // What a FILE or a descriptor still holds goes out.
    int flush() {
        int error = 0;
        if (descriptor != nullptr && !descriptor->flush(&error))
            return fail(core_write_failure(error));
        if (file != nullptr && std::fflush(file) != 0) return fail(core_write_failure(errno));
        return PBMTOYZ_OK;
    }

    int fail_writing() {
        if (buffer != nullptr && buffer->full)
            return fail(PBMTOYZ_ERROR_BUFFER_FULL,
                        "the output buffer is full after " + std::to_string(sink->size) + " bytes of a " +
                            std::to_string(yz_bitmap_size(dimensions.width, dimensions.height)) + "-byte bitmap");
        return fail(encoder->failure());
    }
};

namespace {

template <class Sink>
int set_sink(pbmtoyz_encoder* encoder, bool valid, Sink make) {
    return run_call(encoder, [&]() -> int {
        if (!valid) return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "no output");
        std::unique_ptr<byte_sink> sink(make());
        if (!sink) return encoder->fail(PBMTOYZ_ERROR_MEMORY, "out of memory for the output");
        return encoder->set_sink(std::move(sink));
    });
}

const char* message_of(const failure_state* state) { return state == nullptr ? "no context" : state->text(); }

}  // namespace

extern "C" {

const char* pbmtoyz_version(void) { return PBMTOYZ_VERSION_TEXT; }

const char* pbmtoyz_strerror(int status) {
    switch (status) {
        case PBMTOYZ_OK: return "success";
        case PBMTOYZ_ERROR_ARGUMENT: return "invalid argument or call out of order";
        case PBMTOYZ_ERROR_MEMORY: return "out of memory";
        case PBMTOYZ_ERROR_READ: return "read error";
        case PBMTOYZ_ERROR_WRITE: return "write error";
        case PBMTOYZ_ERROR_TRUNCATED: return "premature end of file";
        case PBMTOYZ_ERROR_NOT_PBM: return "not a PBM image";
        case PBMTOYZ_ERROR_BAD_PBM: return "malformed PBM image";
        case PBMTOYZ_ERROR_NOT_YZ: return "not a YZ bitmap";
        case PBMTOYZ_ERROR_BAD_YZ: return "malformed YZ bitmap";
        case PBMTOYZ_ERROR_TOO_LARGE: return "image too large for a YZ bitmap";
        case PBMTOYZ_ERROR_LIMIT: return "image exceeds the limits set";
        case PBMTOYZ_ERROR_ROWS_MISSING: return "rows missing";
        case PBMTOYZ_ERROR_BUFFER_FULL: return "output buffer too small";
        default: return "unknown error";
    }
}

size_t pbmtoyz_row_size(int width, int layout) {
    if (width < 0 || !is_layout(layout)) return 0;
    return layout == PBMTOYZ_ROW_PACKED ? static_cast<size_t>(packed_row_bytes(width)) : static_cast<size_t>(width);
}

size_t pbmtoyz_yz_size(const pbmtoyz_dimensions* dimensions) {
    if (dimensions == nullptr || dimensions->width < 0 || dimensions->height < 0 ||
        dimensions->width > yz_max_dimension || dimensions->height > yz_max_dimension)
        return 0;
    return yz_bitmap_size(dimensions->width, dimensions->height);
}

// ---- encoder

pbmtoyz_encoder* pbmtoyz_encoder_new(void) { return new (std::nothrow) pbmtoyz_encoder; }

void pbmtoyz_encoder_free(pbmtoyz_encoder* encoder) {
    // Freed from inside one of its own calls, it would be gone under that
    // call: the context stays, for a free after the call.
    if (encoder == nullptr || encoder->in_call) return;
    delete encoder;
}

int pbmtoyz_encoder_set_buffer(pbmtoyz_encoder* encoder, void* buffer, size_t capacity) {
    buffer_sink* made = nullptr;
    const int status = set_sink(encoder, buffer != nullptr || capacity == 0, [&]() -> byte_sink* {
        made = new (std::nothrow) buffer_sink(buffer, capacity);
        return made;
    });
    if (status == PBMTOYZ_OK) encoder->buffer = made;
    return status;
}

int pbmtoyz_encoder_set_callback(pbmtoyz_encoder* encoder, pbmtoyz_write_function write, void* user) {
    return set_sink(encoder, write != nullptr, [&] { return new (std::nothrow) callback_sink(write, user); });
}

int pbmtoyz_encoder_set_file(pbmtoyz_encoder* encoder, FILE* file) {
    // A stream drops what its buffer held when a write fails with EAGAIN,
    // so a FILE over a non-blocking descriptor is written as the descriptor,
    // after what the caller wrote to it before.
    const int descriptor = file != nullptr ? fileno(file) : -1;
    if (descriptor >= 0 && platform_is_nonblocking(descriptor) && std::fflush(file) == 0)
        return pbmtoyz_encoder_set_fd(encoder, descriptor);
    const int status = set_sink(encoder, file != nullptr, [&] { return new (std::nothrow) stream_sink(file); });
    if (status == PBMTOYZ_OK) encoder->file = file;
    return status;
}

int pbmtoyz_encoder_set_fd(pbmtoyz_encoder* encoder, int fd) {
    descriptor_sink* made = nullptr;
    const int status = set_sink(encoder, fd >= 0, [&]() -> byte_sink* {
        made = new (std::nothrow) descriptor_sink(fd);
        return made;
    });
    if (status == PBMTOYZ_OK) encoder->descriptor = made;
    return status;
}

int pbmtoyz_encoder_write_header(pbmtoyz_encoder* encoder, const pbmtoyz_dimensions* dimensions) {
    return run_call(encoder, [&]() -> int {
        if (encoder->status != PBMTOYZ_OK) return encoder->status;
        if (dimensions == nullptr || dimensions->width < 0 || dimensions->height < 0)
            return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "no dimensions, or a negative one");
        if (!encoder->sink)
            return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "the header written before the output was set");
        if (encoder->encoder) return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "the header written twice");
        encoder->encoder.reset(new (std::nothrow) yz_encoder(*encoder->sink));
        if (!encoder->encoder) return encoder->fail(PBMTOYZ_ERROR_MEMORY, "out of memory for the encoder");
        encoder->dimensions = *dimensions;
        if (!encoder->encoder->write_header(dimensions->height, dimensions->width)) return encoder->fail_writing();
        return PBMTOYZ_OK;
    });
}

int pbmtoyz_encoder_write_row(pbmtoyz_encoder* encoder, const void* row, int layout) {
    return run_call(encoder, [&]() -> int {
        if (encoder->status != PBMTOYZ_OK) return encoder->status;
        if (!is_layout(layout)) return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "an unknown layout");
        if (row == nullptr && encoder->dimensions.width > 0) return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "no row");
        if (!encoder->encoder || encoder->finished || encoder->rows_written >= encoder->dimensions.height)
            return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "row written outside the image");
        const int width = encoder->dimensions.width;
        const int bytes = packed_row_bytes(width);
        const auto* packed = static_cast<const unsigned char*>(row);
        // A packed row goes out as it is when its pad bits are clear, as the
        // readers hand rows over; one with pad bits set is copied, for them to
        // be cleared.
        if (layout == PBMTOYZ_ROW_BYTES || pad_bits_set(packed, width)) {
            // A byte more than the row, as the readers keep theirs, so that a
            // row of width 0 has a place too.
            if (encoder->packed.empty()) encoder->packed.resize(static_cast<std::size_t>(bytes) + 1);
            if (layout == PBMTOYZ_ROW_BYTES) {
                pack_pixels(packed, width, encoder->packed.data());
            } else {
                // The row, without the byte more.
                std::memcpy(encoder->packed.data(), packed, encoder->packed.size() - 1);
                clear_pad_bits(encoder->packed.data(), width);
            }
            packed = encoder->packed.data();
        }
        if (!encoder->encoder->write_rows(packed, bytes)) return encoder->fail_writing();
        ++encoder->rows_written;
        return PBMTOYZ_OK;
    });
}

int pbmtoyz_encoder_finish(pbmtoyz_encoder* encoder) {
    return run_call(encoder, [&]() -> int {
        if (encoder->status != PBMTOYZ_OK) return encoder->status;
        if (!encoder->encoder || encoder->finished)
            return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "finished before the header, or twice");
        encoder->finished = true;
        if (encoder->rows_written < encoder->dimensions.height) {
            encoder->fail(PBMTOYZ_ERROR_ROWS_MISSING, "finished after " + std::to_string(encoder->rows_written) +
                                                          " of " + std::to_string(encoder->dimensions.height) +
                                                          " rows");
            encoder->deliver();
            return encoder->status;
        }
        return encoder->flush();
    });
}

size_t pbmtoyz_encoder_size(const pbmtoyz_encoder* encoder) {
    return encoder != nullptr && encoder->sink ? encoder->sink->size : 0;
}

const char* pbmtoyz_encoder_message(const pbmtoyz_encoder* encoder) { return message_of(encoder); }

// ---- decoder

pbmtoyz_decoder* pbmtoyz_decoder_new(void) { return new (std::nothrow) pbmtoyz_decoder; }

void pbmtoyz_decoder_free(pbmtoyz_decoder* decoder) {
    if (decoder == nullptr || decoder->in_call) return;
    delete decoder;
}

int pbmtoyz_decoder_set_buffer(pbmtoyz_decoder* decoder, const void* bytes, size_t size) {
    return set_buffer_source(decoder, bytes, size);
}

int pbmtoyz_decoder_set_callback(pbmtoyz_decoder* decoder, pbmtoyz_read_function read, void* user) {
    return set_callback_source(decoder, read, user);
}

int pbmtoyz_decoder_set_file(pbmtoyz_decoder* decoder, FILE* file) { return set_file_source(decoder, file); }

int pbmtoyz_decoder_set_fd(pbmtoyz_decoder* decoder, int fd) { return set_fd_source(decoder, fd); }

int pbmtoyz_decoder_set_limits(pbmtoyz_decoder* decoder, int max_width, int max_height) {
    return run_call(decoder, [&] { return decoder->set_limits(max_width, max_height); });
}

int pbmtoyz_decoder_read_header(pbmtoyz_decoder* decoder, pbmtoyz_dimensions* dimensions) {
    return run_call(decoder, [&] { return decoder->read_header(dimensions); });
}

int pbmtoyz_decoder_read_row(pbmtoyz_decoder* decoder, void* row, int layout) {
    return run_call(decoder, [&] { return decoder->read_row(row, layout); });
}

const char* pbmtoyz_decoder_message(const pbmtoyz_decoder* decoder) { return message_of(decoder); }

// ---- PBM reader

pbmtoyz_pbm_reader* pbmtoyz_pbm_reader_new(void) { return new (std::nothrow) pbmtoyz_pbm_reader; }

void pbmtoyz_pbm_reader_free(pbmtoyz_pbm_reader* reader) {
    if (reader == nullptr || reader->in_call) return;
    delete reader;
}

int pbmtoyz_pbm_reader_set_buffer(pbmtoyz_pbm_reader* reader, const void* bytes, size_t size) {
    return set_buffer_source(reader, bytes, size);
}

int pbmtoyz_pbm_reader_set_callback(pbmtoyz_pbm_reader* reader, pbmtoyz_read_function read, void* user) {
    return set_callback_source(reader, read, user);
}

int pbmtoyz_pbm_reader_set_file(pbmtoyz_pbm_reader* reader, FILE* file) { return set_file_source(reader, file); }

int pbmtoyz_pbm_reader_set_fd(pbmtoyz_pbm_reader* reader, int fd) { return set_fd_source(reader, fd); }

int pbmtoyz_pbm_reader_set_limits(pbmtoyz_pbm_reader* reader, int max_width, int max_height) {
    return run_call(reader, [&] { return reader->set_limits(max_width, max_height); });
}

int pbmtoyz_pbm_reader_read_header(pbmtoyz_pbm_reader* reader, pbmtoyz_dimensions* dimensions) {
    return run_call(reader, [&] { return reader->read_header(dimensions); });
}

int pbmtoyz_pbm_reader_read_row(pbmtoyz_pbm_reader* reader, void* row, int layout) {
    return run_call(reader, [&] { return reader->read_row(row, layout); });
}

const char* pbmtoyz_pbm_reader_message(const pbmtoyz_pbm_reader* reader) { return message_of(reader); }

// ---- whole images

namespace {

int convert(pbmtoyz_pbm_reader* reader, pbmtoyz_encoder* encoder) {
    if (reader->status != PBMTOYZ_OK) return reader->status;
    if (encoder->status != PBMTOYZ_OK) return encoder->status;
    if (!reader->source || reader->decoder) return reader->fail(PBMTOYZ_ERROR_ARGUMENT, "no input, or one read already");
    if (!encoder->sink || encoder->encoder)
        return encoder->fail(PBMTOYZ_ERROR_ARGUMENT, "no output, or one written already");
    reader->decoder.reset(new (std::nothrow) pbm_decoder(*reader->source));
    encoder->encoder.reset(new (std::nothrow) yz_encoder(*encoder->sink));
    if (!reader->decoder || !encoder->encoder)
        return encoder->fail(PBMTOYZ_ERROR_MEMORY, "out of memory for the contexts");
    reader->decoder->set_limits(reader->max_width, reader->max_height);
    // The programs' own conversion: the same rows, the same messages.
    core_failure failure;
    const bool converted = pbm_to_yz(*reader->decoder, *encoder->encoder, &failure);
    reader->header_read = true;
    encoder->finished = true;
    const pbm_header& header = reader->decoder->header();
    encoder->dimensions = {header.width, header.height};
    if (converted) return encoder->flush();
    switch (failure.error) {
        case core_error::write_failed: return encoder->fail_writing();
        case core_error::too_large:
        case core_error::out_of_memory: return encoder->fail(failure);
        default:
            reader->fail_decoding(failure);
            encoder->deliver();
            return reader->status;
    }
}

// The message of FAILED, a context, into MESSAGE, at most SIZE bytes with
// the terminating null, where the caller gives room for one.
void copy_message(const failure_state& failed, char* message, size_t size) {
    if (message == nullptr || size == 0) return;
    const char* const text = failed.text();
    const size_t whole = std::strlen(text);
    const size_t length = whole < size - 1 ? whole : size - 1;
    std::memcpy(message, text, length);
    message[length] = '\0';
}

int encode(const pbmtoyz_dimensions* dimensions, const void* pixels, int layout, void* yz, size_t capacity,
           size_t* size, char* message, size_t message_size) {
    copy_message(failure_state{}, message, message_size);
    if (dimensions == nullptr || size == nullptr || !is_layout(layout)) return PBMTOYZ_ERROR_ARGUMENT;
    // An image of no pixels may come without any.
    const bool no_pixels = dimensions->width == 0 || dimensions->height == 0;
    if (pixels == nullptr && !no_pixels) return PBMTOYZ_ERROR_ARGUMENT;
    pbmtoyz_encoder encoder;
    int status = pbmtoyz_encoder_set_buffer(&encoder, yz, capacity);
    if (status == PBMTOYZ_OK) status = pbmtoyz_encoder_write_header(&encoder, dimensions);
    const size_t stride = pbmtoyz_row_size(dimensions->width, layout);
    const auto* row = static_cast<const unsigned char*>(pixels);
    for (int y = 0; status == PBMTOYZ_OK && y < dimensions->height; ++y, row += stride)
        status = pbmtoyz_encoder_write_row(&encoder, row, layout);
    if (status == PBMTOYZ_OK) status = pbmtoyz_encoder_finish(&encoder);
    *size = encoder.sink ? encoder.sink->size : 0;
    copy_message(encoder, message, message_size);
    return status;
}

int decode(const void* yz, size_t size, int max_width, int max_height, pbmtoyz_dimensions* dimensions, void* pixels,
           size_t capacity, int layout, char* message, size_t message_size) {
    copy_message(failure_state{}, message, message_size);
    if (dimensions == nullptr || (pixels == nullptr && capacity > 0) || !is_layout(layout))
        return PBMTOYZ_ERROR_ARGUMENT;
    pbmtoyz_decoder decoder;
    int status = pbmtoyz_decoder_set_buffer(&decoder, yz, size);
    if (status == PBMTOYZ_OK) status = pbmtoyz_decoder_set_limits(&decoder, max_width, max_height);
    if (status == PBMTOYZ_OK) status = pbmtoyz_decoder_read_header(&decoder, dimensions);
    if (status == PBMTOYZ_OK) {
        const size_t stride = pbmtoyz_row_size(dimensions->width, layout);
        if (stride > 0 && static_cast<size_t>(dimensions->height) > capacity / stride)
            status = decoder.fail(PBMTOYZ_ERROR_BUFFER_FULL,
                                  "the pixel buffer holds " + std::to_string(capacity) + " bytes of the " +
                                      std::to_string(stride * static_cast<size_t>(dimensions->height)) +
                                      " the image takes");
        // Rows of width 0 take no bytes, so no room (null, 0) holds them all;
        // each is still read, into a byte of its own.
        unsigned char no_room = 0;
        auto* row = pixels != nullptr ? static_cast<unsigned char*>(pixels) : &no_room;
        for (int y = 0; status == PBMTOYZ_OK && y < dimensions->height; ++y, row += stride)
            status = pbmtoyz_decoder_read_row(&decoder, row, layout);
    }
    copy_message(decoder, message, message_size);
    return status;
}

}  // namespace

int pbmtoyz_convert(pbmtoyz_pbm_reader* reader, pbmtoyz_encoder* encoder) {
    if (reader == nullptr || encoder == nullptr) return PBMTOYZ_ERROR_ARGUMENT;
    const int status = run_call(reader, [&] { return run_call(encoder, [&] { return convert(reader, encoder); }); });
    // Out of memory, or a call from inside, may have failed either.
    if (reader->status != PBMTOYZ_OK) return reader->status;
    return encoder->status != PBMTOYZ_OK ? encoder->status : status;
}

const char* pbmtoyz_convert_message(const pbmtoyz_pbm_reader* reader, const pbmtoyz_encoder* encoder) {
    if (reader != nullptr && reader->status != PBMTOYZ_OK) return reader->text();
    if (encoder != nullptr && encoder->status != PBMTOYZ_OK) return encoder->text();
    return reader == nullptr || encoder == nullptr ? "no context" : "";
}

int pbmtoyz_encode(const pbmtoyz_dimensions* dimensions, const void* pixels, int layout, void* yz, size_t capacity,
                   size_t* size) {
    return encode(dimensions, pixels, layout, yz, capacity, size, nullptr, 0);
}

int pbmtoyz_encode_with_message(const pbmtoyz_dimensions* dimensions, const void* pixels, int layout, void* yz,
                                size_t capacity, size_t* size, char* message, size_t message_size) {
    return encode(dimensions, pixels, layout, yz, capacity, size, message, message_size);
}

int pbmtoyz_decode(const void* yz, size_t size, int max_width, int max_height, pbmtoyz_dimensions* dimensions,
                   void* pixels, size_t capacity, int layout) {
    return decode(yz, size, max_width, max_height, dimensions, pixels, capacity, layout, nullptr, 0);
}

int pbmtoyz_decode_with_message(const void* yz, size_t size, int max_width, int max_height,
                                pbmtoyz_dimensions* dimensions, void* pixels, size_t capacity, int layout,
                                char* message, size_t message_size) {
    return decode(yz, size, max_width, max_height, dimensions, pixels, capacity, layout, message, message_size);
}

int pbmtoyz_yz_dimensions(const void* yz, size_t size, pbmtoyz_dimensions* dimensions) {
    if (dimensions == nullptr) return PBMTOYZ_ERROR_ARGUMENT;
    pbmtoyz_decoder decoder;
    const int status = pbmtoyz_decoder_set_buffer(&decoder, yz, size);
    return status == PBMTOYZ_OK ? pbmtoyz_decoder_read_header(&decoder, dimensions) : status;
}

}  // extern "C"
