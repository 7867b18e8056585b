// SPDX-License-Identifier: MIT
// vsnprintf and snprintf for the module: the core words its messages with
// them, and the C library's own carry the formatting of floating-point
// numbers, which was a fifth of the module. These take what the core's
// messages use: the flag 0, a width, the sizes h, l, ll, z and the
// conversions d, i, u, x, X, c, s and %. Anything else is written as it
// stands. The node tests hold the messages to the programs' own.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

struct text {
    char* at;
    size_t room;  // bytes that may still be written, the terminating null's aside
    size_t length;
};

static void put(struct text* text, char c) {
    if (text->length < text->room) text->at[text->length] = c;
    ++text->length;
}

static void put_number(struct text* text, unsigned long long value, int negative, unsigned base, int upper,
                       int width, char pad) {
    char digits[24];
    int count = 0;
    const char* const set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[count++] = set[value % base];
        value /= base;
    } while (value != 0);
    int length = count + negative;
    if (negative && pad == '0') put(text, '-');
    for (; length < width; ++length) put(text, pad);
    if (negative && pad != '0') put(text, '-');
    while (count > 0) put(text, digits[--count]);
}

int vsnprintf(char* restrict buffer, size_t size, const char* restrict format, va_list args) {
    struct text text = {buffer, size == 0 ? 0 : size - 1, 0};
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            put(&text, *f);
            continue;
        }
        const char* const start = f++;
        char pad = ' ';
        if (*f == '0') {
            pad = '0';
            ++f;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        int longs = 0;
        int size_t_size = 0;
        for (;; ++f) {
            if (*f == 'l') ++longs;
            else if (*f == 'z') size_t_size = 1;
            else if (*f != 'h') break;
        }
        switch (*f) {
            case 'd':
            case 'i': {
                long long value = longs >= 2 ? va_arg(args, long long)
                                  : longs == 1 ? va_arg(args, long)
                                  : size_t_size ? (long long)va_arg(args, size_t)
                                                : va_arg(args, int);
                const unsigned long long magnitude =
                    value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
                put_number(&text, magnitude, value < 0, 10, 0, width, pad);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                unsigned long long value = longs >= 2 ? va_arg(args, unsigned long long)
                                           : longs == 1 ? va_arg(args, unsigned long)
                                           : size_t_size ? va_arg(args, size_t)
                                                         : va_arg(args, unsigned);
                put_number(&text, value, 0, *f == 'u' ? 10 : 16, *f == 'X', width, pad);
                break;
            }
            case 'c': put(&text, (char)va_arg(args, int)); break;
            case 's': {
                const char* s = va_arg(args, const char*);
                int length = 0;
                for (const char* c = s; *c != '\0'; ++c) ++length;
                for (; length < width; ++length) put(&text, ' ');
                while (*s != '\0') put(&text, *s++);
                break;
            }
            case '%': put(&text, '%'); break;
            default:
                for (const char* c = start; c <= f && *c != '\0'; ++c) put(&text, *c);
                if (*f == '\0') --f;
        }
    }
    if (size != 0) buffer[text.length < text.room ? text.length : text.room] = '\0';
    return (int)text.length;
}

int snprintf(char* restrict buffer, size_t size, const char* restrict format, ...) {
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}
