// SPDX-License-Identifier: MIT
// Fuzz target: descriptor_sink writing to a non-blocking pipe that a reader
// thread drains slowly, so that writes come back short or fail with EAGAIN,
// which the sink must wait out and go on from the first byte that did not
// go. The input scripts both ends:
//
//   byte 0     the pipe's size, by its low two bits: pipe_sizes[]
//   byte 1     how many reader steps follow (at most what follows)
//   then       the reader's steps, one byte each, taken in turn over and
//              over until the pipe is closed: the low three bits choose how
//              much one read asks for (read_sizes[]), the next two how long
//              the reader waits after it (nothing, a yield, 20 or 200 us,
//              within a budget for the input); 0xFF closes the reading end
//   then       the writer's steps, two bytes each: with n the first's low
//              six bits and the second as one 14-bit number, the first's
//              top two bits choose a write of n bytes (less than
//              direct_size), of direct_size + n or of 8 n, or a flush; the
//              steps stop before the writes would pass largest_total, and
//              a last flush ends them
//
// The bytes that arrive must be the bytes written, in order, each once. The
// sink's buffer is judged after each step, by what has left it (read, or in
// the pipe): a block that fits in the buffer waits there, a block that does
// not first sends out what the buffer holds, a block of direct_size or more
// and a flush leave nothing behind, and the buffer never holds more than
// its capacity. Once the reader has closed the pipe, a failure is EPIPE and
// leaves the buffer empty (the next flush writes nothing and succeeds), and
// there must be one when the sink has reported more bytes gone than the
// reader took and the pipe can hold.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "byte_io.hpp"
#include "fuzz_checks.hpp"

namespace {

constexpr int pipe_sizes[] = {4096, 8192, 16384, 65536};
constexpr std::size_t read_sizes[] = {1, 3, 100, 1000, 4095, 4097, 16384, 65536};
constexpr unsigned char close_step = 0xFF;
// Four times the buffer is enough for it to fill and empty several times,
// and keeps a run of one-byte reads short.
constexpr std::size_t largest_total = 4 * descriptor_sink::capacity;
constexpr auto wait_budget = std::chrono::milliseconds(5);

// The byte written at OFFSET of the output, from a hash of it: bytes out of
// place, by any distance, match the bytes wanted only by chance.
unsigned char byte_at(std::size_t offset) {
    auto x = static_cast<std::uint32_t>(offset);
    x = (x ^ x >> 16) * 0x7FEB352DU;
    x = (x ^ x >> 15) * 0x846CA68BU;
    return static_cast<unsigned char>(x ^ x >> 16);
}

void wait_for(int descriptor, short events) {
    pollfd ready = {descriptor, events, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

// The reading end of the pipe, drained by its own thread as its script says.
// Each read and the count of what was read change together, under the
// lock, so that the writer can count what has left the sink.
class pipe_reader {
public:
    pipe_reader(int descriptor, std::string_view script) : descriptor_(descriptor), script_(script) {}

    void run() {
        std::vector<unsigned char> buffer(read_sizes[7]);
        auto waited = std::chrono::microseconds(0);
        for (std::size_t step = 0;; ++step) {
            const auto action = static_cast<unsigned char>(script_.empty() ? 7 : script_[step % script_.size()]);
            if (action == close_step) {
                const std::lock_guard<std::mutex> hold(lock_);
                close(descriptor_);
                closed_early_ = true;
                return;
            }
            wait_for(descriptor_, POLLIN);
            {
                const std::lock_guard<std::mutex> hold(lock_);
                const long count = static_cast<long>(read(descriptor_, buffer.data(), read_sizes[action & 7]));
                if (count == 0) return;  // the writer closed its end
                if (count > 0) {
                    received_.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(count));
                } else if (errno != EAGAIN && errno != EINTR) {
                    fuzz_fail("reading the pipe failed");
                }
            }
            const int wait = action >> 3 & 3;
            const auto pause = std::chrono::microseconds(wait == 2 ? 20 : 200);
            if (wait >= 2 && waited + pause <= wait_budget) {
                std::this_thread::sleep_for(pause);
                waited += pause;
            } else if (wait >= 1) {
                std::this_thread::yield();
            }
        }
    }

    // How many bytes have left the sink: read, or in the pipe. False once
    // the reader has closed the pipe, when that is no longer known.
    bool count_left(std::size_t* count) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (closed_early_) return false;
        int in_pipe = 0;
        if (ioctl(descriptor_, FIONREAD, &in_pipe) != 0) fuzz_fail("FIONREAD on the pipe failed");
        *count = received_.size() + static_cast<std::size_t>(in_pipe);
        return true;
    }

    // After the thread has ended.
    bool closed_early() const { return closed_early_; }
    const std::string& received() const { return received_; }

private:
    int descriptor_;
    std::string_view script_;
    std::mutex lock_;
    bool closed_early_ = false;
    std::string received_;
};

enum class step_kind { small_write, direct_write, any_write, flush };

// What the writer knows of the sink: how much it wrote, how much has left
// it and how much it holds, when last counted; and how much must have left
// it by the rules it documents.
class writer_checks {
public:
    explicit writer_checks(pipe_reader& reader) : reader_(reader) {}

    // After a write of COUNT bytes, or a flush, that succeeded.
    void succeeded(step_kind kind, std::size_t count) {
        const std::size_t room = descriptor_sink::capacity - held_;
        written_ += count;
        const bool leaves_nothing = kind == step_kind::flush || count >= descriptor_sink::direct_size;
        if (leaves_nothing) must_have_left_ = written_;
        if (written_ > descriptor_sink::capacity)
            must_have_left_ = std::max(must_have_left_, written_ - descriptor_sink::capacity);
        std::size_t left = 0;
        if (!reader_.count_left(&left)) return;
        if (left > written_) fuzz_fail("more bytes left the sink than were written to it");
        const std::size_t held = written_ - left;
        if (held > descriptor_sink::capacity) fuzz_fail("the sink holds more than its buffer's capacity");
        if (leaves_nothing && held != 0)
            fuzz_fail(kind == step_kind::flush ? "bytes are left in the buffer after a flush"
                                               : "a block of direct_size bytes or more waits in the buffer");
        if (!leaves_nothing && count <= room && left != left_)
            fuzz_fail("bytes left the sink on a write that fits in its buffer");
        if (!leaves_nothing && count > room && left < left_ + held_)
            fuzz_fail("what the buffer held did not leave before a block that does not fit");
        left_ = left;
        held_ = held;
    }

    std::size_t written() const { return written_; }
    std::size_t must_have_left() const { return must_have_left_; }

private:
    pipe_reader& reader_;
    std::size_t written_ = 0;
    std::size_t left_ = 0;
    std::size_t held_ = 0;
    std::size_t must_have_left_ = 0;
};

// A write or flush failed: only because the reader closed the pipe, with
// EPIPE, and the buffer is empty after it.
void check_failure(descriptor_sink& sink, pipe_reader& reader, int error) {
    // The reader closes the pipe and marks it closed under the lock, so a
    // write that failed on the closed pipe finds the mark.
    std::size_t left = 0;
    if (reader.count_left(&left)) fuzz_fail("a write failed while the reader was reading");
    if (error != EPIPE) fuzz_fail("a write to a closed pipe failed with another error than EPIPE");
    int again = 0;
    if (!sink.flush(&again)) fuzz_fail("a flush after a failure wrote again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // A write to a closed pipe fails with EPIPE instead of ending the process.
    static const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    if (!sigpipe_ignored) fuzz_fail("SIGPIPE cannot be ignored");
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t reader_steps = std::min<std::size_t>(data[1], size - 2);
    const std::string_view reader_script = input.substr(2, reader_steps);
    const std::string_view writer_script = input.substr(2 + reader_steps);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) fuzz_fail("no pipe");
    if (fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0 || fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0)
        fuzz_fail("the pipe cannot be made non-blocking");
    if (fcntl(ends[1], F_SETPIPE_SZ, pipe_sizes[data[0] & 3]) < 0) fuzz_fail("the pipe's size cannot be set");
    const int pipe_size = fcntl(ends[1], F_GETPIPE_SZ);
    if (pipe_size < pipe_sizes[data[0] & 3]) fuzz_fail("the pipe is smaller than asked");

    pipe_reader reader(ends[0], reader_script);
    std::thread reading([&reader] { reader.run(); });
    bool failed = false;
    {
        descriptor_sink sink(ends[1]);
        writer_checks checks(reader);
        std::vector<unsigned char> block;
        // What was written, and the block of a write that failed.
        std::size_t attempted = 0;
        int error = 0;
        for (std::size_t at = 0; at + 1 < writer_script.size() && !failed; at += 2) {
            const auto a = static_cast<unsigned char>(writer_script[at]);
            const std::size_t n =
                static_cast<std::size_t>(a & 63) << 8 | static_cast<unsigned char>(writer_script[at + 1]);
            const auto kind = static_cast<step_kind>(a >> 6);
            bool succeeded = false;
            std::size_t count = 0;
            if (kind == step_kind::flush) {
                succeeded = sink.flush(&error);
            } else {
                count = kind == step_kind::small_write    ? n
                        : kind == step_kind::direct_write ? descriptor_sink::direct_size + n
                                                          : 8 * n;
                if (checks.written() + count > largest_total) break;
                // A byte more, so that even a write of none points at bytes:
                // an empty vector's data() may be null, and memcpy takes no
                // null pointer.
                block.resize(count + 1);
                for (std::size_t i = 0; i < count; ++i) block[i] = byte_at(checks.written() + i);
                attempted += count;
                succeeded = sink.write(block.data(), count, &error);
            }
            if (succeeded) {
                checks.succeeded(kind, count);
            } else {
                check_failure(sink, reader, error);
                failed = true;
            }
        }
        if (!failed) {
            if (sink.flush(&error)) {
                checks.succeeded(step_kind::flush, 0);
            } else {
                check_failure(sink, reader, error);
                failed = true;
            }
        }
        close(ends[1]);
        reading.join();
        if (!reader.closed_early()) close(ends[0]);

        const std::string& received = reader.received();
        std::string written(attempted, '\0');
        for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<char>(byte_at(i));
        if (reader.closed_early()) {
            // What the pipe took before it was closed is lost with it.
            written.resize(std::min(written.size(), received.size()));
            if (!failed && checks.must_have_left() > received.size() + static_cast<std::size_t>(pipe_size))
                fuzz_fail("the sink reports more written than the closed pipe can have taken");
        }
        fuzz_require_equal(received, written, "the bytes read are not those written");
    }
    return 0;
}
