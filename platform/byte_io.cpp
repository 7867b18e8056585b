// SPDX-License-Identifier: MIT
#include "byte_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform.hpp"

namespace {

// Whether a failed read or write only means "not now": a signal, or a
// non-blocking descriptor or a caller's source with nothing ready.
bool only_not_now(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

long descriptor_source::read(unsigned char* buffer, std::size_t size, int* error) {
    return platform_read(descriptor_, buffer, size, error);
}

void descriptor_source::wait_readable() { platform_wait_readable(descriptor_); }

void descriptor_source::unread(std::size_t count) { platform_unread(descriptor_, static_cast<long>(count)); }

long stream_source::read(unsigned char* buffer, std::size_t size, int* error) {
    const std::size_t count = std::fread(buffer, 1, size, stream_);
    if (count > 0 || !std::ferror(stream_)) return static_cast<long>(count);
    *error = errno;
    // The next read tries again, as read(2) would.
    std::clearerr(stream_);
    return -1;
}

void stream_source::wait_readable() { platform_wait_readable(fileno(stream_)); }

void stream_source::unread(std::size_t count) {
    if (std::fseek(stream_, -static_cast<long>(count), SEEK_CUR) != 0) std::clearerr(stream_);
}

long memory_source::read(unsigned char* buffer, std::size_t size, int*) {
    const std::size_t count = std::min(size, static_cast<std::size_t>(end_ - next_));
    // An empty input may be no bytes at all, a null pointer.
    if (count == 0) return 0;
    std::memcpy(buffer, next_, count);
    next_ += count;
    return static_cast<long>(count);
}

bool stream_sink::write(const unsigned char* bytes, std::size_t count, int* error) {
    const int descriptor = count >= direct_size ? fileno(stream_) : -1;
    if (descriptor < 0) {
        if (platform_put_bytes(bytes, count, stream_) == count) return true;
        // errno still holds the reason: nothing since the failed write has failed.
        *error = errno;
        return false;
    }
    if (std::fflush(stream_) != 0) {
        *error = errno;
        return false;
    }
    // As the stream would: what a write leaves over goes in the next, and
    // the first that fails ends it.
    while (count > 0) {
        const long written = platform_write(descriptor, bytes, count, error);
        if (written <= 0) {
            if (written == 0) *error = EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool descriptor_sink::write(const unsigned char* bytes, std::size_t count, int* error) {
    // Nothing to write may come with no bytes at all (a row of width 0).
    if (count == 0) return true;
    // A large block goes out as it is, after what the buffer holds: copied
    // into the buffer it would cost a copy, and fill pages of the buffer
    // that the memory budget has no room for beside the read buffer.
    if (count >= direct_size) return flush(error) && write_all(bytes, count, error);
    if (count <= capacity - size_) {
        std::memcpy(bytes_ + size_, bytes, count);
        size_ += count;
        return true;
    }
    if (!flush(error)) return false;
    std::memcpy(bytes_, bytes, count);
    size_ = count;
    return true;
}

bool descriptor_sink::flush(int* error) {
    const std::size_t size = size_;
    size_ = 0;
    return write_all(bytes_, size, error);
}

bool descriptor_sink::write_all(const unsigned char* bytes, std::size_t count, int* error) {
    while (count > 0) {
        int failure = 0;
        const long written = platform_write(descriptor_, bytes, count, &failure);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
        } else if (written < 0 && only_not_now(failure)) {
            if (failure != EINTR) platform_wait_writable(descriptor_);
        } else {
            // A write that takes none of a non-empty request would be
            // retried for ever; none of the outputs here does that.
            *error = written < 0 ? failure : EIO;
            return false;
        }
    }
    return true;
}

bool memory_sink::write(const unsigned char* bytes, std::size_t count, int*) {
    bytes_.append(reinterpret_cast<const char*>(bytes), count);
    return true;
}

std::size_t read_buffer::read_into(unsigned char* at, std::size_t size) {
    while (!at_end_) {
        int error = 0;
        const long count = source_.read(at, size, &error);
        if (count > 0) return static_cast<std::size_t>(count);
        // A source that fails without saying why has still failed.
        if (count < 0 && error == 0) error = EIO;
        if (count == 0) {
            at_end_ = true;
        } else if (only_not_now(error)) {
            // A signal only delays the read; a non-blocking input with
            // nothing ready is waited on.
            if (error != EINTR) source_.wait_readable();
        } else {
            at_end_ = true;
            read_error_ = error;
        }
    }
    return 0;
}

bool read_buffer::refill(std::size_t size) {
    // Whatever the source has ready is taken, so that input that arrives
    // slowly through a pipe is converted as it comes.
    const std::size_t count = read_into(bytes_, size < held_ ? size : held_);
    if (count == 0) return false;
    next_ = 0;
    end_ = count;
    return true;
}

bool read_buffer::grow_for_text() {
    if (text_bytes_ != nullptr) return true;
    text_bytes_.reset(new (std::nothrow) unsigned char[text_capacity]);
    if (text_bytes_ == nullptr) return false;
    std::memcpy(text_bytes_.get(), bytes_ + next_, end_ - next_);
    end_ -= next_;
    next_ = 0;
    bytes_ = text_bytes_.get();
    held_ = text_capacity;
    return true;
}

bool read_buffer::fill_to(std::size_t count, std::size_t within) {
    if (room_from_next(within) < count) {
        // What moves was not yet taken: for a reader of whole rows, less
        // than one row.
        std::memmove(bytes_, bytes_ + next_, end_ - next_);
        end_ -= next_;
        next_ = 0;
    }
    const std::size_t added = read_into(bytes_ + end_, next_ + count - end_);
    end_ += added;
    return added > 0;
}

void read_buffer::read_start(std::size_t count) {
    while (end_ < count && !at_end_) end_ += read_into(bytes_ + end_, capacity - end_);
}

void read_buffer::unread_rest() {
    source_.unread(end_ - next_);
    next_ = end_ = 0;
}
