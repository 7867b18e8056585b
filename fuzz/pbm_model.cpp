// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The grammar, as this reader walks it:
//
//   image     = magic separator width separators height delimiter raster
//   magic     = "P1" (plain) | "P4" (raw)
//   separator = white space (SP TAB LF CR VT FF) | comment
//   comment   = '#' and every byte through the next CR or LF (or to the end)
//   number    = decimal digits, no sign, leading zeros allowed, at most INT_MAX;
//               ended by white space, '#' or the end of the input
//   delimiter = raw:   comments, then exactly one white-space byte
//               plain: the white space or comment that ended the height
//               (where the input ends instead, none is needed: an empty
//               raster is complete, and any other fails in its first row)
//   raster    = raw:   height rows of (width + 7) / 8 bytes, pad bits ignored
//               plain: width * height digits '0' or '1', separators
//                      anywhere between and around them
//
// Dimensions above 4095 are refused once the header is read, since the YZ
// header holds two 6-bit digits each. Each function below is one line of
// this grammar; a false return means the input failed there, with the
// reason set.
#include "pbm_model.hpp"

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace model {
namespace {

// Two 6-bit digits in the YZ header.
constexpr int largest_yz_dimension = 4095;
// The format's numbers are C ints.
constexpr long long largest_pbm_number = INT_MAX;

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class pbm_reader {
public:
    pbm_reader(std::string_view input, pbm_outcome& outcome) : input_(input), outcome_(outcome) {}

    void read_image() {
        bool raw = false;
        if (!read_magic(raw)) return;
        if (!read_number("width", outcome_.width)) return;
        if (!read_number("height", outcome_.height)) return;
        if (!read_delimiter(raw)) return;
        if (outcome_.width > largest_yz_dimension) {
            fail("width exceeds 4095");
            return;
        }
        if (outcome_.height > largest_yz_dimension) {
            fail("height exceeds 4095");
            return;
        }

        outcome_.header_written = true;
        outcome_.yz = yz_header(outcome_.width, outcome_.height);
        // A byte a pixel: a vector<bool> is several times slower under the sanitizers.
        std::vector<unsigned char> row(static_cast<size_t>(outcome_.width));
        for (int y = 0; y < outcome_.height; ++y) {
            const bool row_read = raw ? read_raw_row(row) : read_plain_row(row);
            if (!row_read) return;
            append_yz_row(row);
            ++outcome_.rows_completed;
        }
        outcome_.reads = true;
    }

private:
    bool at_end() const { return next_ == input_.size(); }
    char peek() const { return input_[next_]; }  // only when !at_end()
    char take() { return input_[next_++]; }       // only when !at_end()

    bool fail(std::string reason) {
        outcome_.reason = std::move(reason);
        return false;
    }

    // Where the row that failed stands, for the reason.
    std::string in_row() const {
        return " in row " + std::to_string(outcome_.rows_completed + 1) + " of " + std::to_string(outcome_.height);
    }

    // At a '#': skips it and the bytes through the next CR or LF.
    void skip_comment() {
        take();
        while (!at_end()) {
            const char c = take();
            if (c == '\n' || c == '\r') return;
        }
    }

    void skip_separators() {
        while (!at_end() && (is_white_space(peek()) || peek() == '#')) {
            if (peek() == '#')
                skip_comment();
            else
                take();
        }
    }

    bool read_magic(bool& raw) {
        if (at_end()) return fail("empty input");
        if (take() != 'P' || at_end()) return fail("no P1 or P4 magic");
        const char kind = take();
        if (kind != '1' && kind != '4') return fail("no P1 or P4 magic");
        raw = kind == '4';
        if (at_end()) return fail("end of input after the magic");
        if (!is_white_space(peek()) && peek() != '#') return fail("no separator after the magic");
        return true;
    }

    // Leaves the byte that ended the number unread.
    bool read_number(const std::string& name, int& value) {
        skip_separators();
        if (at_end()) return fail("no " + name);
        if (!is_digit(peek())) return fail(name + " is missing");
        long long number = 0;
        while (!at_end() && is_digit(peek())) {
            number = number * 10 + (take() - '0');
            if (number > largest_pbm_number) return fail(name + " is above INT_MAX");
        }
        if (!at_end() && !is_white_space(peek()) && peek() != '#') return fail(name + " is not a decimal number");
        value = static_cast<int>(number);
        return true;
    }

    bool read_delimiter(bool raw) {
        if (raw) {
            while (!at_end() && peek() == '#') skip_comment();
            if (!at_end() && !is_white_space(peek())) return fail("no white space before the raster");
        }
        if (at_end()) return true;
        // A raw raster starts right after its one delimiter byte. A plain
        // one may start with more separators, which the row reader skips.
        if (raw) take();
        return true;
    }

    bool read_raw_row(std::vector<unsigned char>& row) {
        const int width = outcome_.width;
        for (int x = 0; x < width; x += 8) {
            if (at_end()) return fail("premature end of input" + in_row());
            const auto byte = static_cast<unsigned char>(take());
            // Bits past the last pixel are padding and are dropped.
            for (int bit = 0; bit < 8 && x + bit < width; ++bit)
                row[static_cast<size_t>(x + bit)] = (byte >> (7 - bit)) & 1;
        }
        return true;
    }

    bool read_plain_row(std::vector<unsigned char>& row) {
        for (size_t x = 0; x < row.size(); ++x) {
            skip_separators();
            if (at_end()) return fail("premature end of input" + in_row());
            const char c = take();
            if (c != '0' && c != '1') return fail("not 0 or 1" + in_row());
            row[x] = c == '1' ? 1 : 0;
        }
        return true;
    }

    void append_yz_row(const std::vector<unsigned char>& row) {
        const int width = outcome_.width;
        for (int x = 0; x < width; x += 8) {
            unsigned char byte = 0;  // the pad bits stay 0
            for (int bit = 0; bit < 8 && x + bit < width; ++bit)
                if (row[static_cast<size_t>(x + bit)]) byte = static_cast<unsigned char>(byte | (0x80 >> bit));
            outcome_.yz.push_back(static_cast<char>(byte));
        }
    }

    std::string_view input_;
    size_t next_ = 0;
    pbm_outcome& outcome_;
};

}  // namespace

std::string yz_header(int width, int height) {
    // Each dimension is two digits of 6 bits, high first, offset by 0x20 to stay printable.
    const auto digit = [](int value) { return static_cast<char>(0x20 + (value & 0x3F)); };
    return {'y', 'z', digit(width >> 6), digit(width), digit(height >> 6), digit(height), '!', ' '};
}

pbm_outcome read_pbm(std::string_view input) {
    pbm_outcome outcome;
    pbm_reader(input, outcome).read_image();
    return outcome;
}

}  // namespace model
