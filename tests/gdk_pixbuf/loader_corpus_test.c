// SPDX-License-Identifier: MIT
// Every file in the folders given (the YZ fuzz corpora and their
// regressions, and the fixtures below) through the loader, whole and in
// pieces of 1 and 3 bytes, held to the library (loader_check.h):
//
//     loader_corpus_test DIRECTORY...
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loader_check.h"

// Pieces of 1, 3 and 7 bytes all split the 8-byte header, 7 leaving just its last byte for the
// second piece; 1 << 20 hands over an input of up to 1 MiB whole.
static const size_t chunks[] = {1, 3, 7, 1 << 20};

// Goes on after a mismatch, so one input can add up to four failures, one for each piece size.
static int check(const char* name, const unsigned char* bytes, size_t size)
{
    int failures = 0;
    for (size_t i = 0; i < sizeof chunks / sizeof chunks[0]; ++i) {
        char why[512];
        if (!yz_loader_check(bytes, size, chunks[i], why, sizeof why)) {
            fprintf(stderr, "%s, in pieces of %zu bytes: %s\n", name, chunks[i], why);
            ++failures;
        }
    }
    return failures;
}

static int check_file(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == NULL) {
        perror(path);
        return 1;
    }
    unsigned char* bytes = NULL;
    size_t size = 0;
    size_t room = 0;
    for (;;) {
        // Growing before the read keeps the requested count above zero, so a return of 0 cannot
        // just mean a full buffer. A file of exactly 4096 bytes grows the buffer to 8192 before
        // its end is seen.
        if (size == room) {
            room = room ? 2 * room : 4096;
            bytes = realloc(bytes, room);
            if (bytes == NULL) {
                fclose(file);
                return 1;
            }
        }
        size_t got = fread(bytes + size, 1, room - size, file);
        if (got == 0) {
            break;
        }
        size += got;
    }
    fclose(file);
    int failures = check(path, bytes, size);
    free(bytes);
    return failures;
}

// What the corpora may not hold, each a fault the loader must report.
static const struct {
    const char* name;
    const char* bytes;
    // Stated because the bytes may hold zeros: the 9 x 2 bitmap is 8 + 2 * 2 = 12 bytes and ends
    // in two of them, where strlen would stop at 10.
    size_t size;
} fixtures[] = {
    {"empty", "", 0},
    {"the magic alone", "yz", 2},
    {"a header cut short", "yz !", 4},
    {"not a YZ bitmap", "P4\n1 1\n\x80", 8},
    {"depth 2", "yz !!!\" \x80", 9},
    {"a digit out of range", "yz`!!!! \x80", 9},
    {"no pixels", "yz  !!! ", 8},
    {"a row missing", "yz !!\"! \x80", 9},
    {"1 x 1", "yz ! !! \x80", 9},
    {"1 x 1 and more after it", "yz ! !! \x80tail", 13},
    {"9 x 2", "yz ) \"! \xff\x80\x00\x00", 12},
};

int main(int argc, char** argv)
{
    int failures = 0;
    int files = 0;
    // The fixtures need no arguments, so they run even when no folder is named.
    for (size_t i = 0; i < sizeof fixtures / sizeof fixtures[0]; ++i) {
        failures += check(fixtures[i].name, (const unsigned char*)fixtures[i].bytes, fixtures[i].size);
    }
    for (int i = 1; i < argc; ++i) {
        DIR* directory = opendir(argv[i]);
        if (directory == NULL) {
            perror(argv[i]);
            return 1;
        }
        struct dirent* entry;
        while ((entry = readdir(directory)) != NULL) {
            // The dot test also drops "." and "..", which readdir returns along with the files.
            if (entry->d_name[0] == '.' || strcmp(entry->d_name, "README.md") == 0) {
                continue;
            }
            char path[4096];
            snprintf(path, sizeof path, "%s/%s", argv[i], entry->d_name);
            failures += check_file(path);
            ++files;
        }
        closedir(directory);
    }
    printf("%d files and %zu fixtures, %d failures\n", files, sizeof fixtures / sizeof fixtures[0], failures);
    // The count is not returned itself, since an exit status keeps only its low 8 bits and 256
    // failures would read as success.
    return failures == 0 ? 0 : 1;
}
