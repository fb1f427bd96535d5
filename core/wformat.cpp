/*
 * Formats text into a fixed buffer with a small part of printf's language: d, u, x, X, c, s and
 * %%, the flags - and 0, and a width. wformat parses each conversion and hands its characters to
 * putPadded, which sends them through Out::put, where whatever does not fit is dropped. The result
 * is therefore the length stored, not the length wanted as with snprintf.
 */
#include "core/wformat.h"

#include <cstring>

namespace {

struct Out {
    char* buffer;
    size_t size;
    size_t length = 0;
    void put(char c) {
        // One byte stays free for the terminator: a size of 8 stores at most 7 characters, and a
        // size of 0 stores none.
        if (length + 1 < size) buffer[length++] = c;
    }
};

void putPadded(Out& out, const char* text, size_t textLength, int width, bool left, char fill) {
    // The sign still counts here: -42 in width 5 gives a pad of 2.
    size_t pad = width > 0 && static_cast<size_t>(width) > textLength ? width - textLength : 0;
    // Zero-fill goes after a sign, as in "-0042".
    if (!left && fill == '0' && textLength > 0 && text[0] == '-') {
        out.put('-');
        ++text;
        --textLength;
    }
    if (!left)
        for (size_t i = 0; i < pad; ++i) out.put(fill);
    for (size_t i = 0; i < textLength; ++i) out.put(text[i]);
    if (left)
        for (size_t i = 0; i < pad; ++i) out.put(' ');
}

size_t toDigits(char* digits, unsigned value, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[16];
    size_t n = 0;
    // The body runs before the test so that 0 yields one digit.
    do {
        reversed[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    return n;
}

} // namespace

int wformat(char* buffer, size_t size, const char* format, va_list args) {
    Out out{buffer, size};
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        const char* start = p++;
        bool left = false;
        char fill = ' ';
        // Leading zeros are taken as flags, so in %08x the 0 sets the fill and the 8 is left for
        // the width.
        for (;; ++p) {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                fill = '0';
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        // An l changes nothing: the argument is still fetched as an int or unsigned.
        if (*p == 'l') ++p;
        // The longest content is a sign and ten decimal digits.
        char digits[16];
        switch (*p) {
        case 'd': {
            int value = va_arg(args, int);
            // Negating as unsigned also works for the lowest int, whose magnitude no int can hold.
            unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
            size_t n = 0;
            if (value < 0) digits[n++] = '-';
            n += toDigits(digits + n, magnitude, 10, false);
            putPadded(out, digits, n, width, left, fill);
            break;
        }
        case 'u':
            putPadded(out, digits, toDigits(digits, va_arg(args, unsigned), 10, false), width, left, fill);
            break;
        case 'x':
        case 'X':
            putPadded(out, digits, toDigits(digits, va_arg(args, unsigned), 16, *p == 'X'), width, left,
                      fill);
            break;
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            // The 0 flag is ignored for c and s; with zero fill putPadded would take a leading '-'
            // in the text for a sign.
            putPadded(out, &c, 1, width, left, ' ');
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) s = "(null)";
            putPadded(out, s, std::strlen(s), width, left, ' ');
            break;
        }
        case '%':
            out.put('%');
            break;
        default: // unknown or cut-off conversion: copy it as it stands
            for (const char* q = start; q <= p && *q; ++q) out.put(*q);
            // When the format ends inside a conversion, p stands on the terminator; stepping back
            // lets the loop's ++p land on it again and stop.
            if (!*p) --p;
            break;
        }
    }
    if (size > 0) buffer[out.length] = '\0';
    return static_cast<int>(out.length);
}

int wformatf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = wformat(buffer, size, format, args);
    va_end(args);
    return n;
}
