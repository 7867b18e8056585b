// SPDX-License-Identifier: MIT
// libpbmtoyz from C++17: owning handles for the library's three contexts and
// the common conversions in one call each, over the C interface (pbmtoyz.h)
// alone. Nothing here needs more than the header: the calls are pbmtoyz_*.
//
//     pbmtoyz::convert_file("in.pbm", "out.yz");             // a PBM file to a YZ file
//     std::vector<unsigned char> yz = pbmtoyz::convert(pbm);  // PBM bytes to YZ bytes
//     pbmtoyz::image image = pbmtoyz::decode(yz);             // YZ bytes to pixels
//     yz = pbmtoyz::encode(image.width, image.height, image.pixels);  // and back
//
// Errors. Every call that can fail comes in two forms, which do the same:
//
//   NAME(...)      throws pbmtoyz::error, a std::runtime_error that holds the
//                  status (code(), and value() as the C int) and the message
//                  (what(), the context's: "premature end of file in row 12
//                  of 40"); nothing else, except from the caller's callback.
//   try_NAME(...)  is noexcept. A handle's call returns a pbmtoyz::status and
//                  the handle's message() says why; a whole-image function
//                  returns a pbmtoyz::result<T>: code, message and value.
//
// Built without exceptions (-fno-exceptions), the header holds the try_
// forms alone, and a handle made without memory for its context is empty
// rather than thrown; PBMTOYZ_CXX_EXCEPTIONS says which (1 with them).
//
// A handle's failure sticks, as its C context's does: after a call has
// failed, every later call on it returns the same status, and message() is
// that first failure's. Out of memory is status::memory in both forms.
// An exception thrown by a read or write callback is caught where the library
// called it, the call fails (status::read or status::write, "Input/output
// error"), and the throwing form throws the callback's exception again.
//
// Bytes. A const_bytes or a mutable_bytes is a pointer and a size, made from
// either or from any contiguous container of bytes (std::vector<unsigned
// char>, std::string, std::string_view, std::array, ...). A row given or
// taken holds exactly row_size(width, layout) bytes, and a whole image's
// pixels exactly height such rows: a size that differs fails with
// status::argument rather than read or write past the bytes given. Memory
// given as an input or an output stays the caller's and must outlive the
// handle, as in C.
#ifndef PBMTOYZ_HPP
#define PBMTOYZ_HPP

#include "pbmtoyz.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

// Whether the compiler has exceptions on: MSVC says so by _CPPUNWIND alone.
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
#define PBMTOYZ_CXX_EXCEPTIONS 1
#else
#define PBMTOYZ_CXX_EXCEPTIONS 0
#endif

#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)  // std::fopen, which MSVC would have its users replace
#endif

namespace pbmtoyz {

// The largest width or height that a YZ header can hold.
constexpr int max_dimension = PBMTOYZ_MAX_DIMENSION;

// What a call returns: the C codes, under the names of pbmtoyz.h without
// their prefix.
enum class status : int {
    ok = PBMTOYZ_OK,
    argument = PBMTOYZ_ERROR_ARGUMENT,
    memory = PBMTOYZ_ERROR_MEMORY,
    read = PBMTOYZ_ERROR_READ,
    write = PBMTOYZ_ERROR_WRITE,
    truncated = PBMTOYZ_ERROR_TRUNCATED,
    not_pbm = PBMTOYZ_ERROR_NOT_PBM,
    bad_pbm = PBMTOYZ_ERROR_BAD_PBM,
    not_yz = PBMTOYZ_ERROR_NOT_YZ,
    bad_yz = PBMTOYZ_ERROR_BAD_YZ,
    too_large = PBMTOYZ_ERROR_TOO_LARGE,
    limit = PBMTOYZ_ERROR_LIMIT,
    rows_missing = PBMTOYZ_ERROR_ROWS_MISSING,
    buffer_full = PBMTOYZ_ERROR_BUFFER_FULL,
};

// How a row is laid out: packed as a YZ row, or one byte per pixel.
enum class layout : int { packed = PBMTOYZ_ROW_PACKED, bytes = PBMTOYZ_ROW_BYTES };

// pbmtoyz_strerror: "premature end of file".
inline const char* status_text(status code) noexcept { return pbmtoyz_strerror(static_cast<int>(code)); }

// The version of the library the program runs with, "1.0.0".
inline const char* version() noexcept { return pbmtoyz_version(); }

struct dimensions {
    int width = 0;
    int height = 0;
    friend bool operator==(const dimensions& a, const dimensions& b) noexcept {
        return a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const dimensions& a, const dimensions& b) noexcept { return !(a == b); }
};

// pbmtoyz_row_size and pbmtoyz_yz_size: 0 for a negative width or an unknown
// layout, and for a bitmap that a YZ header cannot hold.
inline std::size_t row_size(int width, layout row_layout) noexcept {
    return pbmtoyz_row_size(width, static_cast<int>(row_layout));
}
inline std::size_t yz_size(dimensions size) noexcept {
    const pbmtoyz_dimensions c = {size.width, size.height};
    return pbmtoyz_yz_size(&c);
}

// An exception of the throwing forms.
class error : public std::runtime_error {
public:
    // MESSAGE is the context's; what() is the status's text when it is empty.
    error(status code, const std::string& message)
        : std::runtime_error(message.empty() ? std::string(status_text(code)) : message), code_(code) {}
    status code() const noexcept { return code_; }
    int value() const noexcept { return static_cast<int>(code_); }

private:
    status code_;
};

// What a try_ form of a whole-image function returns. The message is "" when
// the code is status::ok, and may be "" when there was no memory for it.
template <class T = void>
struct [[nodiscard]] result {
    status code = status::ok;
    std::string message{};
    T value{};
    explicit operator bool() const noexcept { return code == status::ok; }
};
template <>
struct [[nodiscard]] result<void> {
    status code = status::ok;
    std::string message{};
    explicit operator bool() const noexcept { return code == status::ok; }
};

namespace detail {

// The element type of a container whose data() is a pointer and whose
// size() is a number; void for anything else.
template <class Container, class = void>
struct element_of {
    using type = void;
};
template <class Container>
struct element_of<Container, std::void_t<decltype(std::declval<Container&>().data()),
                                         decltype(std::declval<Container&>().size())>> {
    using data_type = decltype(std::declval<Container&>().data());
    using type = std::conditional_t<std::is_pointer<data_type>::value &&
                                        std::is_integral<decltype(std::declval<Container&>().size())>::value,
                                    std::remove_pointer_t<data_type>, void>;
};

template <class T>
struct is_byte : std::bool_constant<sizeof(T) == 1 && std::is_trivially_copyable<T>::value> {};
template <>
struct is_byte<void> : std::false_type {};
template <>
struct is_byte<const void> : std::false_type {};

template <class Container, class Self>
constexpr bool is_bytes = !std::is_same<std::remove_cv_t<Container>, Self>::value &&
                          is_byte<std::remove_cv_t<typename element_of<Container>::type>>::value;

template <class Container, class Self>
constexpr bool is_mutable_bytes =
    is_bytes<Container, Self> && !std::is_const<typename element_of<Container>::type>::value;

}  // namespace detail

// Bytes given: a pointer and a size.
class const_bytes {
public:
    const_bytes() noexcept = default;
    const_bytes(const void* data, std::size_t size) noexcept
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    template <class Container, std::enable_if_t<detail::is_bytes<const Container, const_bytes>, int> = 0>
    const_bytes(const Container& bytes) noexcept : const_bytes(bytes.data(), static_cast<std::size_t>(bytes.size())) {}
    const unsigned char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Room for bytes taken: a pointer and a size.
class mutable_bytes {
public:
    mutable_bytes() noexcept = default;
    mutable_bytes(void* data, std::size_t size) noexcept : data_(static_cast<unsigned char*>(data)), size_(size) {}
    template <class Container, std::enable_if_t<detail::is_mutable_bytes<Container, mutable_bytes>, int> = 0>
    mutable_bytes(Container& bytes) noexcept : mutable_bytes(bytes.data(), static_cast<std::size_t>(bytes.size())) {}
    unsigned char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A caller's input and output, as in C: a read stores in GOT how many bytes
// it put in BUFFER (0 only at the end of the input) and returns 0, or an
// error number (errno); a write takes all SIZE bytes and returns 0 or an
// error number. EINTR and EAGAIN from a read have it called again at once.
using read_function = std::function<int(void* buffer, std::size_t size, std::size_t& got)>;
using write_function = std::function<int(const void* bytes, std::size_t size)>;

// A whole image in memory: HEIGHT rows of stride() bytes, top to bottom.
struct image {
    int width = 0;
    int height = 0;
    pbmtoyz::layout layout = pbmtoyz::layout::bytes;
    std::vector<unsigned char> pixels;
    std::size_t stride() const noexcept { return row_size(width, layout); }
};

class encoder;
class decoder;
class pbm_reader;
[[nodiscard]] inline status try_convert(pbm_reader& reader, encoder& output) noexcept;
#if PBMTOYZ_CXX_EXCEPTIONS
inline void convert(pbm_reader& reader, encoder& output);
#endif

namespace detail {

// Runs F, which may allocate: false when there was no memory.
template <class F>
bool guarded(F&& f) noexcept {
#if PBMTOYZ_CXX_EXCEPTIONS
    try {
        f();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return false;
#else
    f();
    return true;
#endif
}

inline bool is_layout(layout row_layout) noexcept {
    return row_layout == layout::packed || row_layout == layout::bytes;
}

// The text of an error number, as the library words its own.
inline std::string error_text(int number) { return std::generic_category().message(number); }

// A callback the handle holds for its context, which calls it with this
// object as its user pointer: the object stays where it is while the handle
// moves.
struct callback {
    read_function read;
    write_function write;
    std::exception_ptr thrown;  // what the callback threw, for the throwing form

    static int call_read(void* user, void* buffer, std::size_t size, std::size_t* got) noexcept {
        auto* self = static_cast<callback*>(user);
#if PBMTOYZ_CXX_EXCEPTIONS
        try {
            return self->read(buffer, size, *got);
        } catch (...) {
            self->thrown = std::current_exception();
            return EIO;
        }
#else
        return self->read(buffer, size, *got);
#endif
    }
    static int call_write(void* user, const void* bytes, std::size_t size) noexcept {
        auto* self = static_cast<callback*>(user);
#if PBMTOYZ_CXX_EXCEPTIONS
        try {
            return self->write(bytes, size);
        } catch (...) {
            self->thrown = std::current_exception();
            return EIO;
        }
#else
        return self->write(bytes, size);
#endif
    }
};

// The C functions of each kind of context.
template <class Context>
struct context_functions;

template <>
struct context_functions<pbmtoyz_encoder> {
    static constexpr const char* name = "an encoder";
    static pbmtoyz_encoder* make() noexcept { return pbmtoyz_encoder_new(); }
    static void destroy(pbmtoyz_encoder* context) noexcept { pbmtoyz_encoder_free(context); }
    static const char* message(const pbmtoyz_encoder* context) noexcept { return pbmtoyz_encoder_message(context); }
};

template <>
struct context_functions<pbmtoyz_decoder> {
    static constexpr const char* name = "a decoder";
    static pbmtoyz_decoder* make() noexcept { return pbmtoyz_decoder_new(); }
    static void destroy(pbmtoyz_decoder* context) noexcept { pbmtoyz_decoder_free(context); }
    static const char* message(const pbmtoyz_decoder* context) noexcept { return pbmtoyz_decoder_message(context); }
    static int set_buffer(pbmtoyz_decoder* context, const void* bytes, std::size_t size) noexcept {
        return pbmtoyz_decoder_set_buffer(context, bytes, size);
    }
    static int set_callback(pbmtoyz_decoder* context, pbmtoyz_read_function read, void* user) noexcept {
        return pbmtoyz_decoder_set_callback(context, read, user);
    }
    static int set_file(pbmtoyz_decoder* context, FILE* file) noexcept { return pbmtoyz_decoder_set_file(context, file); }
    static int set_fd(pbmtoyz_decoder* context, int fd) noexcept { return pbmtoyz_decoder_set_fd(context, fd); }
    static int set_limits(pbmtoyz_decoder* context, int max_width, int max_height) noexcept {
        return pbmtoyz_decoder_set_limits(context, max_width, max_height);
    }
    static int read_header(pbmtoyz_decoder* context, pbmtoyz_dimensions* size) noexcept {
        return pbmtoyz_decoder_read_header(context, size);
    }
    static int read_row(pbmtoyz_decoder* context, void* row, int row_layout) noexcept {
        return pbmtoyz_decoder_read_row(context, row, row_layout);
    }
};

template <>
struct context_functions<pbmtoyz_pbm_reader> {
    static constexpr const char* name = "a PBM reader";
    static pbmtoyz_pbm_reader* make() noexcept { return pbmtoyz_pbm_reader_new(); }
    static void destroy(pbmtoyz_pbm_reader* context) noexcept { pbmtoyz_pbm_reader_free(context); }
    static const char* message(const pbmtoyz_pbm_reader* context) noexcept {
        return pbmtoyz_pbm_reader_message(context);
    }
    static int set_buffer(pbmtoyz_pbm_reader* context, const void* bytes, std::size_t size) noexcept {
        return pbmtoyz_pbm_reader_set_buffer(context, bytes, size);
    }
    static int set_callback(pbmtoyz_pbm_reader* context, pbmtoyz_read_function read, void* user) noexcept {
        return pbmtoyz_pbm_reader_set_callback(context, read, user);
    }
    static int set_file(pbmtoyz_pbm_reader* context, FILE* file) noexcept {
        return pbmtoyz_pbm_reader_set_file(context, file);
    }
    static int set_fd(pbmtoyz_pbm_reader* context, int fd) noexcept { return pbmtoyz_pbm_reader_set_fd(context, fd); }
    static int set_limits(pbmtoyz_pbm_reader* context, int max_width, int max_height) noexcept {
        return pbmtoyz_pbm_reader_set_limits(context, max_width, max_height);
    }
    static int read_header(pbmtoyz_pbm_reader* context, pbmtoyz_dimensions* size) noexcept {
        return pbmtoyz_pbm_reader_read_header(context, size);
    }
    static int read_row(pbmtoyz_pbm_reader* context, void* row, int row_layout) noexcept {
        return pbmtoyz_pbm_reader_read_row(context, row, row_layout);
    }
};

// What the three handles share: the context they own and free, its first
// failure, a row's width once the header is known, and the callback.
template <class Context>
class handle {
    using functions = context_functions<Context>;

public:
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;

    // False for a handle that holds no context: moved from, or made without
    // memory for one. Its calls fail with status::argument, "no context".
    explicit operator bool() const noexcept { return context_ != nullptr; }

    // The C context, for the C functions that this header does not wrap; it
    // stays the handle's. A header read or written through it is not known
    // to the handle, which then leaves the size of each row to the caller.
    Context* get() const noexcept { return context_; }

    // What went wrong, "" while nothing has; valid as long as the handle and
    // its context are.
    std::string_view message() const noexcept {
        if (own_failure_) return own_message_.empty() ? std::string_view(status_text(failed_)) : own_message_;
        return functions::message(context_);
    }

protected:
#if PBMTOYZ_CXX_EXCEPTIONS
    handle() : context_(functions::make()) {
        if (context_ == nullptr) throw error(status::memory, std::string("out of memory for ") + functions::name);
    }
#else
    handle() noexcept : context_(functions::make()) {}
#endif
    explicit handle(std::nothrow_t) noexcept : context_(functions::make()) {}
    explicit handle(Context* owned) noexcept : context_(owned) {}
    handle(handle&& other) noexcept { take(other); }
    handle& operator=(handle&& other) noexcept {
        if (this != &other) {
            functions::destroy(context_);
            take(other);
        }
        return *this;
    }
    ~handle() { functions::destroy(context_); }  // before the callback it may hold

    bool failed() const noexcept { return failed_ != status::ok; }

    // Notes what a C call returned: the first failure sticks.
    status track(int code) noexcept {
        if (code != PBMTOYZ_OK && failed_ == status::ok) failed_ = static_cast<status>(code);
        return static_cast<status>(code);
    }

    // The handle's own failure, where a C call would read or write past the
    // bytes it is given; MAKE words it.
    template <class Make>
    status refuse(status code, Make make) noexcept {
        failed_ = code;
        own_failure_ = true;
        guarded([&] { own_message_ = make(); });
        return code;
    }

    // Fails when a row given or taken is not one of the image's rows.
    bool wrong_row_size(std::size_t size, layout row_layout, const char* what) noexcept {
        if (!header_known_ || !is_layout(row_layout)) return false;  // the C call says what is wrong
        const std::size_t wanted = row_size(width_, row_layout);
        if (size == wanted) return false;
        refuse(status::argument, [&] {
            return std::string(what) + " of " + std::to_string(size) + " bytes where the image's rows take " +
                   std::to_string(wanted);
        });
        return true;
    }

    void header_known(int width) noexcept {
        header_known_ = true;
        width_ = width;
    }

    // READ or WRITE as the context's callback, kept when SET (the C call,
    // given the user pointer) takes it; an empty function is no callback,
    // which the C call refuses.
    template <class Set>
    status adopt_callback(read_function read, write_function write, Set set) noexcept {
        if (!read && !write) return track(set(nullptr));
        std::unique_ptr<callback> made;
        if (!guarded([&] { made.reset(new callback{std::move(read), std::move(write), {}}); }))
            return refuse(status::memory, [] { return std::string("out of memory for the callback"); });
        const status code = track(set(made.get()));
        if (code == status::ok) callback_ = std::move(made);
        return code;
    }

#if PBMTOYZ_CXX_EXCEPTIONS
    // The throwing forms: what a callback threw, or the failure.
    void check(status code) const {
        if (code == status::ok) return;
        if (callback_ && callback_->thrown) std::rethrow_exception(std::exchange(callback_->thrown, nullptr));
        throw error(code, std::string(message()));
    }
#endif

    Context* context_ = nullptr;
    status failed_ = status::ok;
    bool header_known_ = false;  // and so the width of a row
    int width_ = 0;

private:
    void take(handle& other) noexcept {
        context_ = std::exchange(other.context_, nullptr);
        failed_ = std::exchange(other.failed_, status::ok);
        own_failure_ = std::exchange(other.own_failure_, false);
        own_message_ = std::move(other.own_message_);
        other.own_message_.clear();
        header_known_ = std::exchange(other.header_known_, false);
        width_ = std::exchange(other.width_, 0);
        callback_ = std::move(other.callback_);
    }

    bool own_failure_ = false;
    std::string own_message_{};
    std::unique_ptr<callback> callback_{};
};

// A decoder and a PBM reader: the same calls over their own C functions.
template <class Context>
class reader : public handle<Context> {
    using functions = context_functions<Context>;
    using base = handle<Context>;

public:
    // Where the image comes from: exactly one of these, before the header.
    // A buffer stays the caller's; a FILE or a descriptor stays open, and
    // must stay open until the handle is destroyed, which returns to it
    // what was read past the image, where it can seek.
    [[nodiscard]] status try_set_buffer(const_bytes bytes) noexcept {
        if (this->failed()) return this->failed_;
        return this->track(functions::set_buffer(this->context_, bytes.data(), bytes.size()));
    }
    [[nodiscard]] status try_set_callback(read_function read) noexcept {
        if (this->failed()) return this->failed_;
        return this->adopt_callback(std::move(read), {}, [&](callback* user) {
            return functions::set_callback(this->context_, user != nullptr ? &callback::call_read : nullptr, user);
        });
    }
    [[nodiscard]] status try_set_file(FILE* file) noexcept {
        if (this->failed()) return this->failed_;
        return this->track(functions::set_file(this->context_, file));
    }
    [[nodiscard]] status try_set_fd(int fd) noexcept {
        if (this->failed()) return this->failed_;
        return this->track(functions::set_fd(this->context_, fd));
    }

    // The largest width and height accepted, before the header.
    [[nodiscard]] status try_set_limits(int max_width, int max_height) noexcept {
        if (this->failed()) return this->failed_;
        return this->track(functions::set_limits(this->context_, max_width, max_height));
    }

    [[nodiscard]] status try_read_header(dimensions& size) noexcept {
        if (this->failed()) return this->failed_;
        pbmtoyz_dimensions c = {0, 0};
        const status code = this->track(functions::read_header(this->context_, &c));
        if (code == status::ok) {
            size = {c.width, c.height};
            this->header_known(c.width);
        }
        return code;
    }

    // The next row, into exactly row_size(width, ROW_LAYOUT) bytes.
    [[nodiscard]] status try_read_row(mutable_bytes row, layout row_layout = layout::bytes) noexcept {
        if (this->failed()) return this->failed_;
        if (this->wrong_row_size(row.size(), row_layout, "room for a row")) return this->failed_;
        return this->track(functions::read_row(this->context_, row.data(), static_cast<int>(row_layout)));
    }
    // The next row, into ROW made the size of one.
    [[nodiscard]] status try_read_row(std::vector<unsigned char>& row, layout row_layout = layout::bytes) noexcept {
        if (this->failed()) return this->failed_;
        if (this->header_known_ && is_layout(row_layout) &&
            !guarded([&] { row.resize(row_size(this->width_, row_layout)); }))
            return this->refuse(status::memory, [] { return std::string("out of memory for a row"); });
        return try_read_row(mutable_bytes(row), row_layout);
    }

#if PBMTOYZ_CXX_EXCEPTIONS
    void set_buffer(const_bytes bytes) { this->check(try_set_buffer(bytes)); }
    void set_callback(read_function read) { this->check(try_set_callback(std::move(read))); }
    void set_file(FILE* file) { this->check(try_set_file(file)); }
    void set_fd(int fd) { this->check(try_set_fd(fd)); }
    void set_limits(int max_width, int max_height) { this->check(try_set_limits(max_width, max_height)); }
    dimensions read_header() {
        dimensions size;
        this->check(try_read_header(size));
        return size;
    }
    void read_row(mutable_bytes row, layout row_layout = layout::bytes) {
        this->check(try_read_row(row, row_layout));
    }
    void read_row(std::vector<unsigned char>& row, layout row_layout = layout::bytes) {
        this->check(try_read_row(row, row_layout));
    }
    std::vector<unsigned char> read_row(layout row_layout = layout::bytes) {
        std::vector<unsigned char> row;
        this->check(try_read_row(row, row_layout));
        return row;
    }
#endif

protected:
    using base::base;
};

}  // namespace detail

// Reads a YZ bitmap: set an input, read the header, then the rows.
class decoder final : public detail::reader<pbmtoyz_decoder> {
public:
    // A new decoder; without memory for one, the first throws pbmtoyz::error
    // (status::memory) and the second is empty.
    decoder() = default;
    explicit decoder(std::nothrow_t) noexcept : reader(std::nothrow) {}
    // Takes OWNED, which the handle frees.
    explicit decoder(pbmtoyz_decoder* owned) noexcept : reader(owned) {}
};

// Reads a PBM image, plain or raw: the same calls as a decoder. By default
// there are no limits (pbmtoyz_pbm_reader_set_limits).
class pbm_reader final : public detail::reader<pbmtoyz_pbm_reader> {
public:
    pbm_reader() = default;
    explicit pbm_reader(std::nothrow_t) noexcept : reader(std::nothrow) {}
    explicit pbm_reader(pbmtoyz_pbm_reader* owned) noexcept : reader(owned) {}

private:
    friend status try_convert(pbm_reader& reader, encoder& output) noexcept;
#if PBMTOYZ_CXX_EXCEPTIONS
    friend void convert(pbm_reader& reader, encoder& output);
#endif
};

// Writes a YZ bitmap: set an output, write the header, the rows, finish.
class encoder final : public detail::handle<pbmtoyz_encoder> {
public:
    encoder() = default;
    explicit encoder(std::nothrow_t) noexcept : handle(std::nothrow) {}
    explicit encoder(pbmtoyz_encoder* owned) noexcept : handle(owned) {}

    // Where the bitmap goes: exactly one of these, before the header. A
    // bitmap that does not fit the buffer fails with status::buffer_full; a
    // FILE or a descriptor stays open.
    [[nodiscard]] status try_set_buffer(mutable_bytes buffer) noexcept {
        if (failed()) return failed_;
        return track(pbmtoyz_encoder_set_buffer(context_, buffer.data(), buffer.size()));
    }
    [[nodiscard]] status try_set_callback(write_function write) noexcept {
        if (failed()) return failed_;
        return adopt_callback({}, std::move(write), [&](detail::callback* user) {
            return pbmtoyz_encoder_set_callback(context_, user != nullptr ? &detail::callback::call_write : nullptr,
                                                user);
        });
    }
    [[nodiscard]] status try_set_file(FILE* file) noexcept {
        if (failed()) return failed_;
        return track(pbmtoyz_encoder_set_file(context_, file));
    }
    [[nodiscard]] status try_set_fd(int fd) noexcept {
        if (failed()) return failed_;
        return track(pbmtoyz_encoder_set_fd(context_, fd));
    }

    // Each dimension from 0 to max_dimension.
    [[nodiscard]] status try_write_header(dimensions size) noexcept {
        if (failed()) return failed_;
        const pbmtoyz_dimensions c = {size.width, size.height};
        const status code = track(pbmtoyz_encoder_write_header(context_, &c));
        if (code == status::ok) header_known(size.width);
        return code;
    }

    // The next row, exactly row_size(width, ROW_LAYOUT) bytes.
    [[nodiscard]] status try_write_row(const_bytes row, layout row_layout = layout::bytes) noexcept {
        if (failed()) return failed_;
        if (wrong_row_size(row.size(), row_layout, "a row")) return failed_;
        return track(pbmtoyz_encoder_write_row(context_, row.data(), static_cast<int>(row_layout)));
    }

    // Ends the bitmap: status::rows_missing unless every row was written. A
    // FILE or a descriptor is flushed.
    [[nodiscard]] status try_finish() noexcept {
        if (failed()) return failed_;
        return track(pbmtoyz_encoder_finish(context_));
    }

    // The bytes written so far.
    std::size_t size() const noexcept { return pbmtoyz_encoder_size(context_); }

#if PBMTOYZ_CXX_EXCEPTIONS
    void set_buffer(mutable_bytes buffer) { check(try_set_buffer(buffer)); }
    void set_callback(write_function write) { check(try_set_callback(std::move(write))); }
    void set_file(FILE* file) { check(try_set_file(file)); }
    void set_fd(int fd) { check(try_set_fd(fd)); }
    void write_header(dimensions size) { check(try_write_header(size)); }
    void write_row(const_bytes row, layout row_layout = layout::bytes) { check(try_write_row(row, row_layout)); }
    void finish() { check(try_finish()); }
#endif

private:
    friend status try_convert(pbm_reader& reader, encoder& output) noexcept;
#if PBMTOYZ_CXX_EXCEPTIONS
    friend void convert(pbm_reader& reader, encoder& output);
#endif
};

// pbmtoyz_convert: the PBM image that READER reads to the YZ bitmap that
// OUTPUT writes, header to finish. On failure the one that failed holds the
// message: the reader for the input, the encoder for the output and for an
// image too large.
[[nodiscard]] inline status try_convert(pbm_reader& reader, encoder& output) noexcept {
    if (reader.failed()) return reader.failed_;
    if (output.failed()) return output.failed_;
    const int code = pbmtoyz_convert(reader.context_, output.context_);
    if (code == PBMTOYZ_OK) return status::ok;
    // Only the one that failed has a message.
    if (*pbmtoyz_pbm_reader_message(reader.context_) != '\0') return reader.track(code);
    return output.track(code);
}

#if PBMTOYZ_CXX_EXCEPTIONS
inline void convert(pbm_reader& reader, encoder& output) {
    const status code = try_convert(reader, output);
    if (reader.failed())
        reader.check(code);
    else
        output.check(code);
}
#endif

namespace detail {

template <class T, class Make>
result<T> failure(status code, Make make) noexcept {
    result<T> out;
    out.code = code;
    guarded([&] { out.message = make(); });
    return out;
}

template <class T, class Handle>
result<T> failure_of(status code, const Handle& context) noexcept {
    return failure<T>(code, [&] { return std::string(context.message()); });
}

inline std::string unknown_layout() { return "an unknown layout"; }

#if PBMTOYZ_CXX_EXCEPTIONS
template <class T>
T value_or_throw(result<T>&& outcome) {
    if (!outcome) throw error(outcome.code, outcome.message);
    return std::move(outcome.value);
}
#endif

}  // namespace detail

// A YZ bitmap in memory to an image in ROW_LAYOUT. LARGEST is the largest
// width and height accepted (each up to max_dimension), for input that is
// not trusted: a larger header fails with status::limit.
[[nodiscard]] inline result<image> try_decode(const_bytes yz, layout row_layout = layout::bytes,
                                               dimensions largest = {max_dimension, max_dimension}) noexcept {
    if (!detail::is_layout(row_layout)) return detail::failure<image>(status::argument, detail::unknown_layout);
    decoder input(std::nothrow);
    if (!input) return detail::failure<image>(status::memory, [] { return std::string("out of memory for a decoder"); });
    dimensions size;
    status code = input.try_set_buffer(yz);
    if (code == status::ok) code = input.try_set_limits(largest.width, largest.height);
    if (code == status::ok) code = input.try_read_header(size);
    if (code != status::ok) return detail::failure_of<image>(code, input);
    result<image> out;
    out.value.width = size.width;
    out.value.height = size.height;
    out.value.layout = row_layout;
    const std::size_t stride = out.value.stride();
    const auto rows = static_cast<std::size_t>(size.height);
    if ((stride != 0 && rows > std::numeric_limits<std::size_t>::max() / stride) ||
        !detail::guarded([&] { out.value.pixels.resize(stride * rows); }))
        return detail::failure<image>(status::memory, [&] {
            return "out of memory for an image of " + std::to_string(size.width) + " x " +
                   std::to_string(size.height) + " pixels";
        });
    for (std::size_t y = 0; code == status::ok && y < rows; ++y)
        code = input.try_read_row(mutable_bytes(out.value.pixels.data() + y * stride, stride), row_layout);
    if (code != status::ok) return detail::failure_of<image>(code, input);
    return out;
}

// The dimensions in the header of a YZ bitmap in memory, of which the first
// 8 bytes are enough: to size the pixels before decoding them.
[[nodiscard]] inline result<dimensions> try_yz_dimensions(const_bytes yz) noexcept {
    decoder input(std::nothrow);
    if (!input) return detail::failure<dimensions>(status::memory, [] { return std::string("out of memory for a decoder"); });
    result<dimensions> out;
    status code = input.try_set_buffer(yz);
    if (code == status::ok) code = input.try_read_header(out.value);
    if (code != status::ok) return detail::failure_of<dimensions>(code, input);
    return out;
}

// An image in memory, PIXELS its rows in ROW_LAYOUT one after another, to a
// YZ bitmap. A negative dimension fails with status::argument and one larger
// than max_dimension with status::too_large, as the library's encoder says.
[[nodiscard]] inline result<std::vector<unsigned char>> try_encode(int width, int height, const_bytes pixels,
                                                                    layout row_layout = layout::bytes) noexcept {
    using bytes = std::vector<unsigned char>;
    if (!detail::is_layout(row_layout)) return detail::failure<bytes>(status::argument, detail::unknown_layout);
    encoder output(std::nothrow);
    if (!output) return detail::failure<bytes>(status::memory, [] { return std::string("out of memory for an encoder"); });
    result<bytes> out;
    // 0 for dimensions that the header refuses, which then says why.
    const dimensions size = {width, height};
    if (!detail::guarded([&] { out.value.resize(yz_size(size)); }))
        return detail::failure<bytes>(status::memory, [] { return std::string("out of memory for the bitmap"); });
    status code = output.try_set_buffer(out.value);
    if (code == status::ok) code = output.try_write_header(size);
    if (code != status::ok) return detail::failure_of<bytes>(code, output);
    // Both dimensions are at most max_dimension now: no product overflows.
    const std::size_t stride = row_size(width, row_layout);
    const std::size_t rows = static_cast<std::size_t>(height);
    if (pixels.size() != stride * rows)
        return detail::failure<bytes>(status::argument, [&] {
            return "pixels of " + std::to_string(pixels.size()) + " bytes where " + std::to_string(rows) +
                   " rows of " + std::to_string(stride) + " take " + std::to_string(stride * rows);
        });
    for (std::size_t y = 0; code == status::ok && y < rows; ++y)
        code = output.try_write_row(const_bytes(pixels.data() + y * stride, stride), row_layout);
    if (code == status::ok) code = output.try_finish();
    if (code != status::ok) return detail::failure_of<bytes>(code, output);
    return out;
}
[[nodiscard]] inline result<std::vector<unsigned char>> try_encode(const image& picture) noexcept {
    return try_encode(picture.width, picture.height, picture.pixels, picture.layout);
}

// A PBM image in memory, plain or raw, to a YZ bitmap: the bytes pbmtoyz(1)
// writes for it, and its messages.
[[nodiscard]] inline result<std::vector<unsigned char>> try_convert(const_bytes pbm) noexcept {
    using bytes = std::vector<unsigned char>;
    pbm_reader input(std::nothrow);
    encoder output(std::nothrow);
    if (!input || !output)
        return detail::failure<bytes>(status::memory, [] { return std::string("out of memory for the contexts"); });
    result<bytes> out;
    bool no_memory = false;
    status code = input.try_set_buffer(pbm);
    if (code == status::ok)
        code = output.try_set_callback([&](const void* data, std::size_t size) {
            const auto* first = static_cast<const unsigned char*>(data);
            no_memory = !detail::guarded([&] { out.value.insert(out.value.end(), first, first + size); });
            return no_memory ? ENOMEM : 0;
        });
    if (code == status::ok) code = try_convert(input, output);
    if (no_memory)
        return detail::failure<bytes>(status::memory, [&] {
            return "out of memory for the bitmap after " + std::to_string(out.value.size()) + " bytes";
        });
    if (code != status::ok)
        return !input.message().empty() ? detail::failure_of<bytes>(code, input)
                                         : detail::failure_of<bytes>(code, output);
    return out;
}

// The PBM file INPUT to the YZ file OUTPUT, both opened in binary mode. The
// message names the file that failed: "in.pbm: premature end of file in row
// 12 of 40". A file at OUTPUT is replaced; on failure, OUTPUT is removed when
// it is a regular file, so that no broken bitmap is left behind (unlike
// pbmtoyz(1), which leaves what it wrote). The input and the output must not
// be the same file.
[[nodiscard]] inline result<> try_convert_file(const std::string& input, const std::string& output) noexcept {
    const auto fail = [](status code, const std::string& file, const auto& make) {
        return detail::failure<void>(code, [&] { return file + ": " + make(); });
    };
    // Each of these makes a path, which may need memory.
    const auto same_file = [&] {
        bool same = false;
        std::error_code ignored;
        detail::guarded([&] { same = std::filesystem::equivalent(input, output, ignored); });
        return same;
    };
    const auto remove_output = [&] {
        std::error_code ignored;
        detail::guarded([&] {
            if (std::filesystem::is_regular_file(output, ignored)) std::filesystem::remove(output, ignored);
        });
    };
    if (same_file()) return fail(status::argument, output, [] { return std::string("the same file as the input"); });
    FILE* in = std::fopen(input.c_str(), "rb");
    if (in == nullptr) {
        const int number = errno;
        return fail(status::read, input, [&] { return detail::error_text(number); });
    }
    FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        const int number = errno;
        std::fclose(in);
        return fail(status::write, output, [&] { return detail::error_text(number); });
    }
    result<> outcome;
    {
        pbm_reader reader(std::nothrow);
        encoder writer(std::nothrow);
        status code = status::ok;
        if (!reader || !writer) {
            outcome = fail(status::memory, input, [] { return std::string("out of memory for the contexts"); });
        } else if ((code = reader.try_set_file(in)) != status::ok || (code = writer.try_set_file(out)) != status::ok ||
                   (code = try_convert(reader, writer)) != status::ok) {
            // The output's own failures name the output; the rest, an image
            // too large included, are the input's.
            const bool output_failed = code == status::write || code == status::buffer_full;
            outcome = fail(code, output_failed ? output : input, [&] {
                return std::string(!output_failed && !reader.message().empty() ? reader.message() : writer.message());
            });
        }
    }
    std::fclose(in);
    if (std::fclose(out) != 0 && outcome) {
        const int number = errno;
        outcome = fail(status::write, output, [&] { return "write error: " + detail::error_text(number); });
    }
    if (!outcome) remove_output();
    return outcome;
}

#if PBMTOYZ_CXX_EXCEPTIONS
inline image decode(const_bytes yz, layout row_layout = layout::bytes,
                    dimensions largest = {max_dimension, max_dimension}) {
    return detail::value_or_throw(try_decode(yz, row_layout, largest));
}
inline dimensions yz_dimensions(const_bytes yz) { return detail::value_or_throw(try_yz_dimensions(yz)); }
inline std::vector<unsigned char> encode(int width, int height, const_bytes pixels, layout row_layout = layout::bytes) {
    return detail::value_or_throw(try_encode(width, height, pixels, row_layout));
}
inline std::vector<unsigned char> encode(const image& picture) { return detail::value_or_throw(try_encode(picture)); }
inline std::vector<unsigned char> convert(const_bytes pbm) { return detail::value_or_throw(try_convert(pbm)); }
inline void convert_file(const std::string& input, const std::string& output) {
    const result<> outcome = try_convert_file(input, output);
    if (!outcome) throw error(outcome.code, outcome.message);
}
#endif

}  // namespace pbmtoyz

#if defined(_MSC_VER)
#pragma warning(pop)
#endif

#endif
