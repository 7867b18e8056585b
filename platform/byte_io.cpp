// SPDX-License-Identifier: MIT
#include "byte_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.hpp"

long descriptor_source::read(unsigned char* buffer, std::size_t size, int* error) {
    return platform_read(descriptor_, buffer, size, error);
}

void descriptor_source::wait_readable() { platform_wait_readable(descriptor_); }

void descriptor_source::give_back(std::size_t count) { platform_unread(descriptor_, static_cast<long>(count)); }

long stream_source::read(unsigned char* buffer, std::size_t size, int* error) {
    const std::size_t count = std::fread(buffer, 1, size, stream_);
    if (count > 0 || !std::ferror(stream_)) return static_cast<long>(count);
    *error = errno;
    // The next read tries again, as read(2) would.
    std::clearerr(stream_);
    return -1;
}

void stream_source::wait_readable() { platform_wait_readable(fileno(stream_)); }

void stream_source::give_back(std::size_t count) {
    if (std::fseek(stream_, -static_cast<long>(count), SEEK_CUR) != 0) std::clearerr(stream_);
}

long memory_source::read(unsigned char* buffer, std::size_t size, int*) {
    const std::size_t count = std::min(size, static_cast<std::size_t>(end_ - next_));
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

bool memory_sink::write(const unsigned char* bytes, std::size_t count, int*) {
    bytes_.append(reinterpret_cast<const char*>(bytes), count);
    return true;
}

std::size_t read_buffer::read_into(unsigned char* at, std::size_t size) {
    while (!at_end_) {
        int error = 0;
        const long count = source_.read(at, size, &error);
        if (count > 0) return static_cast<std::size_t>(count);
        if (count == 0) {
            at_end_ = true;
        } else if (platform_read_should_retry(error)) {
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

bool read_buffer::refill() {
    // Whatever the source has ready is taken, so that input that arrives
    // slowly through a pipe is converted as it comes.
    const std::size_t count = read_into(bytes_, capacity);
    if (count == 0) return false;
    next_ = 0;
    end_ = count;
    return true;
}

bool read_buffer::top_up(std::size_t count) {
    if (in_place_capacity - next_ < count) {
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

void read_buffer::give_back() {
    source_.give_back(end_ - next_);
    next_ = end_ = 0;
}
