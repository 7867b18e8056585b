// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// Checks the two fuzz models on hand-made cases, so that the harness that
// trusts them stands on something checked by eye. Plain C++ and no test
// framework: it builds with any compiler beside the fuzzer.
#include <cstdio>
#include <string>
#include <vector>

#include "pbm_model.hpp"
#include "yz_model.hpp"

namespace {

// Counts failed checks, not failed cases: one case can add several, and main turns a count above
// zero into exit status 1.
int failures = 0;

// Turns bytes into text for a failure message only; the comparison itself is made on the raw
// bytes. For example, a0 40 is shown as \xa0@, since 0x40 is printable.
std::string shown(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        // Without this conversion, where char is signed, 0xa0 would be negative and format as
        // ffffffa0, which the eight bytes of piece would cut short.
        const auto byte = static_cast<unsigned char>(c);
        char piece[8];
        // The backslash is escaped too, as \x5c, so that a backslash in the text can only begin an
        // escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            std::snprintf(piece, sizeof piece, "%c", byte);
        else
            std::snprintf(piece, sizeof piece, "\\x%02x", byte);
        text += piece;
    }
    return text;
}

// Reports a failure and returns, so that one run lists each check that fails and not just the
// first. The caller builds the text of what before the call, even when the check holds.
void check(bool holds, const char* name, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "FAIL %s: %s\n", name, what.c_str());
    ++failures;
}

// Comparing as std::string takes in the length and any zero bytes, so output cut short or with
// bytes added fails as well.
void check_bytes(const std::string& got, const std::string& want, const char* name) {
    check(got == want, name, "bytes are \"" + shown(got) + "\", want \"" + shown(want) + "\"");
}

// Expected outcome of one PBM input. rows_completed is the height on success;
// body is the YZ rows after the header.
struct pbm_case {
    const char* name;
    // A plain literal converted to std::string ends at its first zero byte, so a case that needs
    // such a byte must give the length explicitly.
    std::string input;
    bool reads;
    // May be true where reads is false: the input then failed in the raster, and the header and
    // completed rows are still expected. Where it is false the output must be empty, and body is
    // not used.
    bool header_written;
    // Dimensions are expected as far as they were parsed, even on failure: a height above INT_MAX
    // leaves the width 1 and the height 0, while a refused width of 5000 stays 5000.
    int width;
    int height;
    int rows_completed;
    std::string body;
};

// 4095 pixels take (4095 + 7) / 8 = 512 bytes with one pad bit. 0xaa ends in a 0 bit, so the pad
// bit is already clear and the same bytes serve as input and as expected output. It must stay
// above pbm_cases, whose initializer copies it.
const std::string row_4095(512, '\xaa');

// A 3 x 2 image, 101 over 010, in many spellings: its YZ rows are a0 40.
const std::vector<pbm_case> pbm_cases = {
    {"plain with spaces", "P1\n3 2\n1 0 1\n0 1 0\n", true, true, 3, 2, 2, "\xa0\x40"},
    {"plain with no separators", "P1 3 2 101010", true, true, 3, 2, 2, "\xa0\x40"},
    {"every white-space byte", "P1\t3\v2\f1\r0\n1 0\t1\v0", true, true, 3, 2, 2, "\xa0\x40"},
    {"header comments everywhere", "P1#a\n#b\n3#c\n2#d\r101 010", true, true, 3, 2, 2, "\xa0\x40"},
    {"plain comment between rows", "P1 3 2\n101\n# row two\n010\n", true, true, 3, 2, 2, "\xa0\x40"},
    {"plain comment right after a digit", "P1 3 2 1#x\n01#y\r0#\n10", true, true, 3, 2, 2, "\xa0\x40"},
    {"leading zeros", "P1 0003 0002 101010", true, true, 3, 2, 2, "\xa0\x40"},
    {"raw", "P4\n3 2\n\xa0\x40", true, true, 3, 2, 2, "\xa0\x40"},
    {"raw pad bits ignored", "P4\n3 2\n\xbf\x5f", true, true, 3, 2, 2, "\xa0\x40"},
    {"raw comment after height, then one white-space byte", "P4\n8 2#c\n\n\xa5\x5a", true, true, 8, 2, 2,
     "\xa5\x5a"},
    {"raw delimiter is one byte: a second LF is a pixel row", "P4 8 1\n\n\xff", true, true, 8, 1, 1, "\n"},
    {"what follows the image is not read", "P1 1 1 1 P1 1 1 0 garbage", true, true, 1, 1, 1, "\x80"},
    {"zero width, raw", "P4\n0 3\n", true, true, 0, 3, 3, ""},
    {"zero height needs no delimiter", "P1 5 0", true, true, 5, 0, 0, ""},
    {"largest width", "P4 4095 1\n" + row_4095, true, true, 4095, 1, 1, row_4095},
    {"empty input", "", false, false, 0, 0, 0, ""},
    {"PGM magic", "P5 1 1 255\n\x00", false, false, 0, 0, 0, ""},
    {"no separator after the magic", "P1x 1 1 1", false, false, 0, 0, 0, ""},
    {"signed width", "P1 -1 1 1", false, false, 0, 0, 0, ""},
    {"hex width", "P1 0x1 1 1", false, false, 0, 0, 0, ""},
    {"height above INT_MAX", "P1 1 2147483648 1", false, false, 1, 0, 0, ""},
    {"width above 4095", "P4 4096 1\n", false, false, 4096, 1, 0, ""},
    // The header ends with the input: the raster is what is missing, once
    // the dimensions have been judged.
    {"plain: end of input right after the height", "P1 3 2", false, true, 3, 2, 0, ""},
    {"raw: end of input right after the height", "P4 3 2", false, true, 3, 2, 0, ""},
    {"raw: end of input right after a width too large", "P4 5000 2", false, false, 5000, 2, 0, ""},
    {"raw: comment after height, then no white space", "P4 8 1#c\n\xff", false, false, 8, 1, 0, ""},
    {"raw body short by a row", "P4\n8 3\n\xaa\xbb", false, true, 8, 3, 2, "\xaa\xbb"},
    {"plain: bad digit in row 2", "P1 2 2 10 2", false, true, 2, 2, 1, "\x80"},
    {"plain: comment running to the end before the raster", "P1 1 1#c", false, true, 1, 1, 0, ""},
};

void check_pbm_cases() {
    for (const pbm_case& c : pbm_cases) {
        const model::pbm_outcome got = model::read_pbm(c.input);
        check(got.reads == c.reads, c.name, got.reads ? "reads" : "fails: " + got.reason);
        check(got.header_written == c.header_written, c.name, "header_written is wrong");
        check(got.width == c.width && got.height == c.height, c.name,
              "dimensions " + std::to_string(got.width) + " x " + std::to_string(got.height));
        check(got.rows_completed == c.rows_completed, c.name, "rows_completed " + std::to_string(got.rows_completed));
        check(got.reads == got.reason.empty(), c.name, "a reason exactly when it fails");
        // The wanted header comes from the model's own yz_header, which main checks separately
        // against literal bytes. For the raw body short by a row, this wants the 8 x 3 header and
        // then aa bb, ten bytes in all.
        check_bytes(got.yz, c.header_written ? model::yz_header(c.width, c.height) + c.body : "", c.name);
    }
}

// The dimensions have no fields of their own: they are checked through the header text of the
// expected PBM output. That output is empty where the YZ header is refused, and holds the header
// and the complete rows where the body is short.
struct yz_case {
    const char* name;
    std::string input;
    bool reads;
    int rows_completed;
    std::string raw;    // expected output without --plain
    std::string plain;  // and with it
};

// Digits: ' ' is 0, '!' 1, '"' 2, '#' 3, '&' 6, '\'' 7, '(' 8; "!" then "&" is 70.
const std::vector<yz_case> yz_cases = {
    {"pad bits cleared", "yz # \"! \xbf\x5f", true, 2, "P4\n3 2\n\xa0\x40", "P1\n3 2\n101\n010\n"},
    {"byte 7 not judged, bytes after the body not read", "yz ! !!X\x80rest", true, 1, "P4\n1 1\n\x80",
     "P1\n1 1\n1\n"},
    {"70 digits make one line", std::string("yz!& !! ") + std::string(9, '\xff'), true, 1,
     "P4\n70 1\n" + std::string(8, '\xff') + "\xfc", "P1\n70 1\n" + std::string(70, '1') + "\n"},
    {"the 71st digit starts a new line", std::string("yz!' !! ") + std::string(9, '\xff'), true, 1,
     "P4\n71 1\n" + std::string(8, '\xff') + "\xfe", "P1\n71 1\n" + std::string(70, '1') + "\n1\n"},
    {"zero width has no row lines", "yz   #! ", true, 3, "P4\n0 3\n", "P1\n0 3\n"},
    {"zero height", "yz !  ! ", true, 0, "P4\n1 0\n", "P1\n1 0\n"},
    {"empty input", "", false, 0, "", ""},
    {"one byte of magic", "y", false, 0, "", ""},
    {"wrong magic", "yq ! !! \x80", false, 0, "", ""},
    {"header cut short", "yz ! !!", false, 0, "", ""},
    {"width digit below 0x20", "yz\x1f! !! \x80", false, 0, "", ""},
    {"height digit above 0x5F", "yz ! `! \x80", false, 0, "", ""},
    {"depth 2 refused", "yz ! !\" \x80", false, 0, "", ""},
    {"body short by a row", "yz ( #! \xaa\xbb", false, 2, "P4\n8 3\n\xaa\xbb", "P1\n8 3\n10101010\n10111011\n"},
    {"body short inside the first row", "yz!\" !! \xff", false, 0, "P4\n66 1\n", "P1\n66 1\n"},
};

void check_yz_cases() {
    for (const yz_case& c : yz_cases) {
        // Whether the input reads and how many rows complete must not depend on the PBM form
        // written, so both forms share those expectations and differ only in the bytes.
        for (const model::pbm_kind kind : {model::pbm_kind::raw, model::pbm_kind::plain}) {
            const model::yz_outcome got = model::read_yz(c.input, kind);
            check(got.reads == c.reads, c.name, got.reads ? "reads" : "fails: " + got.reason);
            check(got.rows_completed == c.rows_completed, c.name,
                  "rows_completed " + std::to_string(got.rows_completed));
            check_bytes(got.pbm, kind == model::pbm_kind::plain ? c.plain : c.raw, c.name);
        }
    }
}

// The two models must agree with each other: an image that reads goes to
// PBM and back to the same YZ bytes, by either PBM form.
void check_round_trips() {
    for (const pbm_case& c : pbm_cases) {
        const model::pbm_outcome first = model::read_pbm(c.input);
        // A refused image has at best a header and some of its rows, which could not read back as
        // a whole image.
        if (!first.reads) continue;
        for (const model::pbm_kind kind : {model::pbm_kind::raw, model::pbm_kind::plain}) {
            const model::yz_outcome back = model::read_yz(first.yz, kind);
            check(back.reads, c.name, "round trip: the YZ bytes do not read");
            // YZ bytes are compared, not PBM text, because different spellings give one image: raw
            // rows bf 5f and a0 40 both become a0 40 at width 3. A failure of this second reading
            // shows up as missing bytes.
            check_bytes(model::read_pbm(back.pbm).yz, first.yz, c.name);
        }
    }
}

}  // namespace

int main() {
    check_bytes(model::yz_header(1, 1), "yz ! !! ", "README's 1 x 1 header");
    // 4095 is 63 * 64 + 63, and 63 + 0x20 is '_', twice. 64 is 1 * 64 + 0, giving '!' and then a
    // space, so swapped high and low digits would show here.
    check_bytes(model::yz_header(4095, 64), "yz__! ! ", "largest width, height of one high digit");
    check_pbm_cases();
    check_yz_cases();
    check_round_trips();
    // The first two numbers are table sizes and the last counts checks, so the failures can
    // outnumber the cases.
    std::printf("%zu PBM cases, %zu YZ cases: %d failures\n", pbm_cases.size(), yz_cases.size(), failures);
    return failures == 0 ? 0 : 1;
}
