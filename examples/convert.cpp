// SPDX-License-Identifier: MIT
// libpbmtoyz from C++ in a few lines: a PBM image held in memory converted
// to a YZ bitmap, decoded to one byte per pixel and encoded back; or, given
// two file names, the first PBM file converted to the second. Build it with
//     c++ -std=c++17 convert.cpp $(pkg-config --cflags --libs pbmtoyz)
#include <pbmtoyz.hpp>

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: convert [IN.pbm OUT.yz]\n");
        return 2;
    }
    try {
        if (argc == 3) {
            pbmtoyz::convert_file(argv[1], argv[2]);
            return 0;
        }
        const std::string_view pbm = "P1\n10 3\n1 0 1 0 1 0 1 0 1 0\n0 0 0 0 1 1 0 0 0 0\n1 1 1 1 1 1 1 1 1 1\n";
        const std::vector<unsigned char> yz = pbmtoyz::convert(pbm);
        std::printf("%zu bytes:", yz.size());
        for (unsigned char byte : yz) std::printf(" %02X", byte);
        std::printf("\n");

        const pbmtoyz::image image = pbmtoyz::decode(yz);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) std::putchar(image.pixels[y * image.stride() + x] ? '#' : '.');
            std::putchar('\n');
        }
        if (pbmtoyz::encode(image) != yz) {
            std::fprintf(stderr, "convert: the pixels encoded to another bitmap\n");
            return 1;
        }
        std::printf("encoded back to the same %zu bytes\n", yz.size());
        return 0;
    } catch (const pbmtoyz::error& error) {
        std::fprintf(stderr, "convert: %s\n", error.what());
        return 1;
    }
}
