// SPDX-License-Identifier: MIT
// A C++ program of the library's users: converts a 10 x 3 PBM image held in
// memory with pbmtoyz.hpp, checks that its pixels encode to the same bitmap
// and that a cut image throws the library's message, and writes the bitmap
// to standard output: the bytes consumer.c writes.
#include <pbmtoyz.hpp>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

int main() {
    const std::string_view pbm = "P1 10 3\n1111111111\n1010101010\n0000000000\n";
    try {
        const std::vector<unsigned char> yz = pbmtoyz::convert(pbm);
        if (pbmtoyz::encode(pbmtoyz::decode(yz)) != yz) {
            std::fprintf(stderr, "consumer: the pixels encoded to another bitmap\n");
            return 1;
        }
        try {
            pbmtoyz::convert(pbm.substr(0, 20));
            std::fprintf(stderr, "consumer: a cut image converted\n");
            return 1;
        } catch (const pbmtoyz::error& error) {
            if (error.code() != pbmtoyz::status::truncated ||
                std::string(error.what()) != "premature end of file in row 2 of 3") {
                std::fprintf(stderr, "consumer: a cut image failed with %d, %s\n", error.value(), error.what());
                return 1;
            }
        }
        return std::fwrite(yz.data(), 1, yz.size(), stdout) == yz.size() ? 0 : 1;
    } catch (const pbmtoyz::error& error) {
        std::fprintf(stderr, "consumer: %s\n", error.what());
        return 1;
    }
}
