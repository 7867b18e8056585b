// SPDX-License-Identifier: MIT
// A shared object that the memory test preloads (LD_PRELOAD) into a program:
// malloc refuses every request of exactly PBMTOYZ_FAILED_MALLOC bytes, as a
// system out of memory would, so that a row buffer of a known size cannot be
// had. Every other request goes to the malloc that would have served it (the
// C library's, or the sanitizers').
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

using malloc_function = void*(std::size_t);

malloc_function* next_malloc() {
    static malloc_function* next = nullptr;
    if (next == nullptr) {
        void* symbol = dlsym(RTLD_NEXT, "malloc");
        std::memcpy(&next, &symbol, sizeof next);
    }
    return next;
}

bool refused(std::size_t size) {
    const char* failed = std::getenv("PBMTOYZ_FAILED_MALLOC");
    return failed != nullptr && std::strtoul(failed, nullptr, 10) == size;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    if (refused(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return next_malloc()(size);
}
