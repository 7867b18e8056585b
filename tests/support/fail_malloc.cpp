// SPDX-License-Identifier: MIT
// A shared object that the memory tests preload (LD_PRELOAD) into a program,
// to make malloc fail as a system out of memory would. It is set through the
// environment:
//
//   PBMTOYZ_FAILED_MALLOC=SIZE      malloc refuses every request of exactly
//                                   SIZE bytes, so that a row buffer of a known
//                                   size cannot be had;
//   PBMTOYZ_MALLOC_COUNT_FILE=PATH  the number of requests made from main on
//                                   is written to PATH, in decimal, when the
//                                   program exits;
//   PBMTOYZ_FAIL_MALLOC_AT=N        the Nth request made from main on is
//                                   refused; "N+" refuses it and every one
//                                   after it, as when memory has run out for
//                                   good.
//
// A request is a call of malloc, calloc or realloc; operator new calls malloc,
// in the programs linked with their own copy of the C++ runtime as in those
// that load it. Requests before main (the loader's, the static constructors')
// are not counted: a failure there is no part of the program's own run. Every
// request that is not refused goes to the function that would have served it
// (the C library's, or the sanitizers').
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// The function NAME that the program would have called, looked up once into
// *NEXT. Plain pointers rather than local statics: a static's guard would
// take the C++ runtime's lock inside malloc.
template <class Function>
Function* next_function(Function** next, const char* name) {
    if (*next == nullptr) {
        void* symbol = dlsym(RTLD_NEXT, name);
        std::memcpy(next, &symbol, sizeof *next);
    }
    return *next;
}

bool refused_for_size(std::size_t size) {
    const char* failed = std::getenv("PBMTOYZ_FAILED_MALLOC");
    return failed != nullptr && std::strtoul(failed, nullptr, 10) == size;
}

// The settings that count from main, read once main is about to start. The
// programs run one thread, so plain variables do.
bool counting = false;        // main has started
unsigned long requests = 0;   // made since
unsigned long refused_at = 0;  // the request to refuse, 0 for none
bool refusing_after = false;   // and every one after it
const char* count_file = nullptr;

void read_settings() {
    count_file = std::getenv("PBMTOYZ_MALLOC_COUNT_FILE");
    if (const char* at = std::getenv("PBMTOYZ_FAIL_MALLOC_AT")) {
        char* end = nullptr;
        refused_at = std::strtoul(at, &end, 10);
        refusing_after = *end == '+';
    }
}

// Whether this request, one more from main on, is refused.
bool refused_in_turn() {
    if (!counting) return false;
    ++requests;
    return refused_at != 0 && (requests == refused_at || (refusing_after && requests > refused_at));
}

void* refuse() {
    errno = ENOMEM;
    return nullptr;
}

using malloc_function = void*(std::size_t);
using calloc_function = void*(std::size_t, std::size_t);
using realloc_function = void*(void*, std::size_t);
using main_function = int(int, char**, char**);
main_function* program_main = nullptr;

int counted_main(int argc, char** argv, char** environment) {
    read_settings();
    counting = true;
    return program_main(argc, argv, environment);
}

// At exit, after the program's own handlers: the count, without a request of
// its own.
__attribute__((destructor)) void write_count() {
    if (count_file == nullptr) return;
    counting = false;
    char digits[24];
    char* start = digits + sizeof digits;
    *--start = '\n';
    unsigned long left = requests;
    do {
        *--start = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left != 0);
    const int fd = open(count_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    const ssize_t length = digits + sizeof digits - start;
    if (write(fd, start, static_cast<std::size_t>(length)) != length) (void)unlink(count_file);
    close(fd);
}

}  // namespace

// The C library starts main through this: the program's main is started
// through counted_main, which starts the count.
// (No header declares it, so it is exported by hand.)
extern "C" __attribute__((visibility("default"))) int __libc_start_main(main_function* main, int argc, char** argv,
                                                                       void (*init)(), void (*fini)(),
                                                                       void (*loader_fini)(), void* stack_end) {
    using start_function = int(main_function*, int, char**, void (*)(), void (*)(), void (*)(), void*);
    static start_function* next = nullptr;
    program_main = main;
    return next_function(&next, "__libc_start_main")(counted_main, argc, argv, init, fini, loader_fini, stack_end);
}

extern "C" void* malloc(std::size_t size) {
    static malloc_function* next = nullptr;
    if (refused_for_size(size) || refused_in_turn()) return refuse();
    return next_function(&next, "malloc")(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    // Some C libraries' dlsym takes memory from calloc for its error state:
    // while calloc itself is being looked up, that request is refused, and
    // dlsym does without.
    static calloc_function* next = nullptr;
    static bool looking_up = false;
    if (next == nullptr) {
        if (looking_up) return refuse();
        looking_up = true;
        next_function(&next, "calloc");
        looking_up = false;
    }
    if (refused_in_turn()) return refuse();
    return next(count, size);
}

extern "C" void* realloc(void* old, std::size_t size) {
    static realloc_function* next = nullptr;
    if (refused_in_turn()) return refuse();
    return next_function(&next, "realloc")(old, size);
}
