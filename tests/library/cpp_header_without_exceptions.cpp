// SPDX-License-Identifier: MIT
// pbmtoyz.hpp built without exceptions (-fno-exceptions), as code that
// avoids them builds it: the try_ forms alone, a handle made without
// memory for its context empty. Exits 0 when every call says what the
// library does.
#include "pbmtoyz.hpp"

#include <cstdio>
#include <string_view>

#if PBMTOYZ_CXX_EXCEPTIONS
#error "built with exceptions: the throwing forms would hide a try_ form that failed to compile"
#endif

namespace {

int failures = 0;

// A failed check is counted and the run goes on, so one run reports every check that does not
// hold; main turns the count into the exit status.
void expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "cpp_header_without_exceptions: not so: %s\n", what);
    ++failures;
}

}  // namespace

int main() {
    const std::string_view pbm = "P1 3 2\n1 0 1\n0 1 0\n";
    const pbmtoyz::result<std::vector<unsigned char>> yz = pbmtoyz::try_convert(pbm);
    // 8 header bytes, then one byte for each of the 2 rows, as 3 pixels fit in a byte.
    expect(yz && yz.value.size() == 8 + 2, "a PBM image converts");
    const pbmtoyz::result<pbmtoyz::image> image = pbmtoyz::try_decode(yz.value);
    expect(image && image.value.pixels == std::vector<unsigned char>({1, 0, 1, 0, 1, 0}), "the bitmap decodes");
    const pbmtoyz::result<std::vector<unsigned char>> back = pbmtoyz::try_encode(image.value);
    expect(back && back.value == yz.value, "the pixels encode to the same bitmap");

    // Dropping the last 3 characters, " 0\n", leaves "0 1" of the second row: two pixels of three,
    // hence row 2 of 2.
    const pbmtoyz::result<std::vector<unsigned char>> cut = pbmtoyz::try_convert(pbm.substr(0, pbm.size() - 3));
    expect(cut.code == pbmtoyz::status::truncated && cut.message == "premature end of file in row 2 of 2",
           "a cut image fails with the library's message");

    pbmtoyz::decoder decoder;
    expect(static_cast<bool>(decoder), "a handle holds a context");
    pbmtoyz::dimensions size;
    // The && keeps the order: input set, header read, and size compared only once it is filled.
    expect(decoder.try_set_buffer(yz.value) == pbmtoyz::status::ok &&
               decoder.try_read_header(size) == pbmtoyz::status::ok && size == pbmtoyz::dimensions{3, 2},
           "a handle reads the header");
    std::vector<unsigned char> row;
    // The size is checked before row[0] is touched. Pixels 1 0 1 fill the byte from its high bit,
    // 1010 0000, which is 0xA0.
    expect(decoder.try_read_row(row, pbmtoyz::layout::packed) == pbmtoyz::status::ok && row.size() == 1 &&
               row[0] == 0xA0,
           "a handle reads a row");
    return failures == 0 ? 0 : 1;
}
