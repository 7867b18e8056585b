// SPDX-License-Identifier: MIT
// Where the core's bytes come from and go to. A decoder reads from a
// byte_source, an encoder writes to a byte_sink; the caller makes them, owns
// them, and keeps them alive as long as the context that uses them.
#ifndef PBMTOYZ_BYTE_IO_HPP
#define PBMTOYZ_BYTE_IO_HPP

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class byte_source {
public:
    virtual ~byte_source() = default;

    // Reads up to SIZE bytes into BUFFER: the count, 0 at the end of the
    // input, or -1 with *ERROR set to the system's error number. A source
    // may fail with EINTR or EAGAIN; the reader then waits and tries again.
    virtual long read(unsigned char* buffer, std::size_t size, int* error) = 0;

    // Returns when a read would not fail with EAGAIN.
    virtual void wait_readable() {}

    // Puts back the last COUNT bytes read, so that whoever reads the same
    // input next starts at them, where the source can; elsewhere they are gone.
    virtual void unread(std::size_t) {}
};

class byte_sink {
public:
    virtual ~byte_sink() = default;

    // Writes all COUNT bytes; false, with *ERROR set to the system's error
    // number, when the sink failed.
    virtual bool write(const unsigned char* bytes, std::size_t count, int* error) = 0;
};

// An open file descriptor, read with read(2); given-back bytes go back by
// moving the file offset.
class descriptor_source final : public byte_source {
public:
    explicit descriptor_source(int descriptor) : descriptor_(descriptor) {}
    long read(unsigned char* buffer, std::size_t size, int* error) override;
    void wait_readable() override;
    void unread(std::size_t count) override;

private:
    int descriptor_;
};

// A stdio stream open for reading. Its own buffer reads ahead; given-back
// bytes go back by setting the stream's position, where it can seek.
class stream_source final : public byte_source {
public:
    explicit stream_source(FILE* stream) : stream_(stream) {}
    long read(unsigned char* buffer, std::size_t size, int* error) override;
    void wait_readable() override;
    void unread(std::size_t count) override;

private:
    FILE* stream_;
};

// Bytes in memory that the caller keeps for the life of the source.
class memory_source final : public byte_source {
public:
    memory_source(const unsigned char* bytes, std::size_t size) : next_(bytes), end_(bytes + size) {}
    explicit memory_source(const std::string& bytes)
        : memory_source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) {}
    // The bytes must outlive the source: a temporary would not.
    explicit memory_source(std::string&&) = delete;
    long read(unsigned char* buffer, std::size_t size, int* error) override;
    void unread(std::size_t count) override { next_ -= count; }

private:
    const unsigned char* next_;
    const unsigned char* end_;
};

// A stdio stream open for writing; its own buffer gathers small writes.
// A block of direct_size bytes or more goes to the stream's descriptor
// itself, after what the buffer holds: through the buffer it would be
// copied, and leave in two writes or more instead of one. A stream with no
// descriptor takes every block. Such a write that fails leaves the stream's
// error indicator as it was: the failure is in what write returns. A stream
// drops what its buffer held when a write fails, so a stream that may fail
// with EAGAIN (a non-blocking output) wants a descriptor_sink instead.
class stream_sink final : public byte_sink {
public:
    static constexpr std::size_t direct_size = 16 * 1024;

    explicit stream_sink(FILE* stream) : stream_(stream) {}
    bool write(const unsigned char* bytes, std::size_t count, int* error) override;
    FILE* stream() const { return stream_; }

private:
    FILE* stream_;
};

// Everything written, collected in memory.
class memory_sink final : public byte_sink {
public:
    bool write(const unsigned char* bytes, std::size_t count, int* error) override;
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// The read-ahead buffer that a decoder reads its source through: large
// reads, retried after a signal and waited for on a non-blocking input.
// After the end of the input, or a failed read, it holds no more bytes;
// read_error() tells the two apart.
class read_buffer {
public:
    // Each read takes up to this much, but for those of a reader that uses
    // the bytes where they lie (fill_to) or that grew the buffer for text
    // (grow_for_text). Both buffers of a conversion (this and the output's,
    // descriptor_sink::capacity) fill up on a large image and barely on a
    // small one; at 32 KiB the two together keep that difference in memory
    // under 64 KiB, while the system calls stay few.
    static constexpr std::size_t capacity = 32 * 1024;

    // What the buffer holds. A reader whose bytes leave from the buffer
    // itself, with no stream buffer filling up beside it (raw PBM rows,
    // written from here), fills all of it and so needs half the reads and
    // writes within the same memory; every other reader fills only the
    // first capacity bytes, and the rest is never touched.
    static constexpr std::size_t whole_capacity = 2 * capacity;

    // What the buffer holds once grown for a large text (grow_for_text), and
    // what each read then takes (refill(text_capacity)). Plain PBM text is
    // eight to sixteen times the size of the rows packed from it, so at
    // 32 KiB it would make that many reads for each write. The memory stays
    // the same at any height; a small image, which would not gain, keeps
    // the buffer as it is, and with it the cost of its start.
    static constexpr std::size_t text_capacity = 4 * capacity;

    explicit read_buffer(byte_source& source) : source_(source) {}
    read_buffer(const read_buffer&) = delete;
    read_buffer& operator=(const read_buffer&) = delete;

    // The bytes read and not yet taken, [next(), end()).
    const unsigned char* next() const { return bytes_ + next_; }
    const unsigned char* end() const { return bytes_ + end_; }
    std::size_t ready() const { return end_ - next_; }
    void take(std::size_t count) { next_ += count; }
    void take_up_to(const unsigned char* next) { next_ = static_cast<std::size_t>(next - bytes_); }

    // Takes the next COUNT bytes, at most ready(), and gives them to the
    // caller to change where they lie, until the next read.
    unsigned char* take_writable(std::size_t count) {
        unsigned char* taken = bytes_ + next_;
        next_ += count;
        return taken;
    }

    // The next byte, taken, or end_of_input.
    static constexpr int end_of_input = -1;
    int next_byte() {
        if (next_ == end_ && !refill()) return end_of_input;
        return bytes_[next_++];
    }

    // Reads more into an empty buffer, up to SIZE bytes, and no more than
    // the buffer holds; false at the end of the input or after a failed read.
    bool refill(std::size_t size = capacity);

    // Makes the buffer hold text_capacity bytes, keeping those not yet
    // taken, for a reader that then refills it no other way than refill.
    // False where the memory cannot be had: the buffer stays as it was, and
    // reads the same bytes in more reads.
    bool grow_for_text();

    // Reads once behind the bytes not yet taken, until they are at most
    // COUNT, which is at most WITHIN: where they lie, when there is room for
    // COUNT behind next() in the first WITHIN bytes, or else after moving
    // them to the start. WITHIN is whole_capacity or capacity (see there).
    // False at the end of the input or after a failed read.
    bool fill_to(std::size_t count, std::size_t within = whole_capacity);

    // How many bytes, from next() on, the first WITHIN bytes of the buffer
    // can hold without moving them.
    std::size_t room_from_next(std::size_t within = whole_capacity) const {
        return next_ < within ? within - next_ : 0;
    }

    // Reads until the buffer holds COUNT bytes from the start of the input,
    // or all of it when it is shorter, so that its start can be recognised.
    // For the first read only.
    void read_start(std::size_t count);

    // The system's error number of the read that failed, or 0.
    int read_error() const { return read_error_; }

    // Puts what was read ahead and not taken back into the source.
    void unread_rest();

private:
    std::size_t read_into(unsigned char* at, std::size_t size);

    byte_source& source_;
    bool at_end_ = false;
    int read_error_ = 0;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    unsigned char* bytes_ = own_;
    std::size_t held_ = whole_capacity;  // how many bytes_ holds
    std::unique_ptr<unsigned char[]> text_bytes_;  // what grow_for_text took
    unsigned char own_[whole_capacity];
};

// An open file descriptor, written with write(2) through a buffer of its
// own. It knows which bytes went out, so a non-blocking output that is full
// (EAGAIN) is waited on and written on from the first byte that did not go,
// and a signal only delays a write. Call flush() when done: what the buffer
// still holds is not written otherwise.
class descriptor_sink final : public byte_sink {
public:
    // The image leaves in writes as large as each read: read_buffer::capacity
    // says why that size.
    static constexpr std::size_t capacity = read_buffer::capacity;

    // Blocks this large or larger are written as they are (see stream_sink).
    static constexpr std::size_t direct_size = stream_sink::direct_size;

    explicit descriptor_sink(int descriptor) : descriptor_(descriptor) {}
    descriptor_sink(const descriptor_sink&) = delete;
    descriptor_sink& operator=(const descriptor_sink&) = delete;
    bool write(const unsigned char* bytes, std::size_t count, int* error) override;

    // Writes what the buffer holds. After a failure the buffer is empty: a
    // write that failed is not tried again.
    bool flush(int* error);

private:
    bool write_all(const unsigned char* bytes, std::size_t count, int* error);

    int descriptor_;
    std::size_t size_ = 0;
    unsigned char bytes_[capacity];
};

#endif
