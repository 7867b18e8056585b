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
// A request is a call of malloc, calloc, realloc or operator new, which is
// counted once: the C++ runtime's operator new calls malloc, and that call is
// not counted again. Requests before main (the loader's, the static
// constructors') are not counted: a failure there is no part of the program's
// own run. Every request that is not refused goes to the function that would
// have served it (the C library's, the C++ runtime's or the sanitizers').
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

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
bool forwarding_new = false;  // within the next operator new, which is counted already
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
    if (!counting || forwarding_new) return false;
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

// operator new in each of its forms, for a program that takes it from a
// shared C++ runtime or from the sanitizers', whose operator new calls no
// malloc. (A program linked with its own copy of the runtime calls its own,
// which calls malloc above.) A refused request throws std::bad_alloc, or
// gives null for the forms that do not throw, as with no memory; every other
// goes to the next operator new, by its mangled name.
namespace {

constexpr bool size_is_long = std::is_same<std::size_t, unsigned long>::value;

template <class... Arguments>
void* new_in_turn(void* (**next)(std::size_t, Arguments...), const char* long_name, const char* int_name,
                  bool throws, std::size_t size, Arguments... arguments) {
    if (refused_in_turn()) {
        if (throws) throw std::bad_alloc();
        return nullptr;
    }
    struct forwarding {
        forwarding() { forwarding_new = true; }
        ~forwarding() { forwarding_new = false; }
    } during;
    return next_function(next, size_is_long ? long_name : int_name)(size, arguments...);
}

using plain_new = void*(std::size_t);
using nothrow_new = void*(std::size_t, const std::nothrow_t&);
using aligned_new = void*(std::size_t, std::align_val_t);
using aligned_nothrow_new = void*(std::size_t, std::align_val_t, const std::nothrow_t&);
plain_new* next_new = nullptr;
plain_new* next_new_array = nullptr;
nothrow_new* next_nothrow_new = nullptr;
nothrow_new* next_nothrow_new_array = nullptr;
aligned_new* next_aligned_new = nullptr;
aligned_new* next_aligned_new_array = nullptr;
aligned_nothrow_new* next_aligned_nothrow_new = nullptr;
aligned_nothrow_new* next_aligned_nothrow_new_array = nullptr;

}  // namespace

void* operator new(std::size_t size) { return new_in_turn(&next_new, "_Znwm", "_Znwj", true, size); }
void* operator new[](std::size_t size) { return new_in_turn(&next_new_array, "_Znam", "_Znaj", true, size); }
void* operator new(std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return new_in_turn<const std::nothrow_t&>(&next_nothrow_new, "_ZnwmRKSt9nothrow_t", "_ZnwjRKSt9nothrow_t", false,
                                              size, nothrow);
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return new_in_turn<const std::nothrow_t&>(&next_nothrow_new_array, "_ZnamRKSt9nothrow_t", "_ZnajRKSt9nothrow_t",
                                              false, size, nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return new_in_turn(&next_aligned_new, "_ZnwmSt11align_val_t", "_ZnwjSt11align_val_t", true, size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return new_in_turn(&next_aligned_new_array, "_ZnamSt11align_val_t", "_ZnajSt11align_val_t", true, size,
                       alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t& nothrow) noexcept {
    return new_in_turn<std::align_val_t, const std::nothrow_t&>(
        &next_aligned_nothrow_new, "_ZnwmSt11align_val_tRKSt9nothrow_t", "_ZnwjSt11align_val_tRKSt9nothrow_t", false,
        size, alignment, nothrow);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& nothrow) noexcept {
    return new_in_turn<std::align_val_t, const std::nothrow_t&>(
        &next_aligned_nothrow_new_array, "_ZnamSt11align_val_tRKSt9nothrow_t", "_ZnajSt11align_val_tRKSt9nothrow_t",
        false, size, alignment, nothrow);
}
