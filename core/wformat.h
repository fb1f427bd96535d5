// The printf subset that the reporters and the report lines use, with the same meaning on every
// platform: %d %u %x %X %c %s and %%, each with optional '-' (left-justify), '0' (zero-fill),
// a width, and an ignored 'l' (all integers are 32-bit). No precision, no floating point;
// an unknown conversion is copied as it stands. A null %s prints "(null)".
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into buffer (always NUL-terminated when size > 0, cut at size - 1); returns the length written.
int wformat(char* buffer, size_t size, const char* format, va_list args);
int wformatf(char* buffer, size_t size, const char* format, ...);
