// yztopbm: converts a YZ bitmap back to a PBM image.
#include <algorithm>
#include <cstdlib>

#include "pbm.hpp"
#include "yz_reader.hpp"

namespace {

constexpr char synopsis[] = "[--plain] [yzfile]";

bool plain_output = false;

constexpr pm_flag flags[] = {
    {"--plain", &plain_output, "write a plain PBM, lines of at most 70 characters"},
    {nullptr, nullptr, nullptr},
};

// Plain PBM lines are kept within 70 characters, as the format advises.
constexpr int plain_line_length = 70;

void write_raw_row(const unsigned char* row, unsigned char* out, int width) {
    const int bytes = (width + 7) / 8;
    std::copy(row, row + bytes, out);
    // The bits past the last pixel are written as zeros, whatever the input held.
    if (width % 8 != 0) out[bytes - 1] = static_cast<unsigned char>(out[bytes - 1] & (0xFF << (8 - width % 8)));
    std::fwrite(out, 1, static_cast<size_t>(bytes), stdout);
}

void write_plain_row(const unsigned char* row, unsigned char* text, int width) {
    int length = 0;
    for (int x = 0; x < width; ++x) {
        text[length++] = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? '1' : '0';
        if ((x + 1) % plain_line_length == 0 || x + 1 == width) text[length++] = '\n';
    }
    std::fwrite(text, 1, static_cast<size_t>(length), stdout);
}

}  // namespace

extern const pm_program_info pm_program = {
    "yztopbm",
    PBMTOYZ_VERSION,
    synopsis,
    "Convert a YZ bitmap to a PBM image on standard output: raw (P4), or plain\n"
    "(P1) with --plain. Reads standard input when no file, or \"-\", is given.\n",
    flags,
};

int main(int argc, char** argv) {
    pbm_init(&argc, argv);
    if (argc > 2) pm_usage(synopsis);
    FILE* input = argc == 2 ? pm_openr(argv[1]) : stdin;

    int width = 0;
    int height = 0;
    yz_read_header(input, &width, &height);
    const int row_bytes = (width + 7) / 8;
    const pm_row row = pm_allocrow_bytes(row_bytes);
    // A plain row is its digits and a line break after each 70 of them.
    const pm_row out = pm_allocrow_bytes(plain_output ? width + width / plain_line_length + 1 : row_bytes);

    std::printf("%s\n%d %d\n", plain_output ? "P1" : "P4", width, height);
    for (int y = 0; y < height; ++y) {
        yz_read_row(input, row.get(), width, y + 1, height);
        if (plain_output)
            write_plain_row(row.get(), out.get(), width);
        else
            write_raw_row(row.get(), out.get(), width);
    }
    pm_close(input);
    pm_finish_output();
    std::exit(0);
}
