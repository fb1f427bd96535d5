/*
 * Both reporters hand their arguments to error_show, which formats once for standard error and the
 * message box; only error_fatal continues into shutdown and exit.
 */
#include "core/error.h"

#include "core/wformat.h"
#include "platform/window/messagebox.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Starts null as a static, so error_fatal tests it before calling.
static void (*error_shutdown)();

void error_setShutdown(void (*shutdown)()) {
    error_shutdown = shutdown;
}

static void error_show(const char* title, const char* format, va_list args) {
    char text[ERROR_BUFFER_SIZE];
    wformat(text, sizeof text, format, args);
    size_t length = std::strlen(text);
    // The length test keeps an empty text from reading text[-1]; "heap overflow!" gains a newline
    // here.
    std::fprintf(stderr, "%s %s%s", title, text, length > 0 && text[length - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    platform_messageBox(title, text);
}

void error_fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    error_show("unexpected error!", format, args);
    va_end(args);
}

void error_fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    error_show("fatal error!", format, args);
    va_end(args);
    if (error_shutdown) error_shutdown();
    std::exit(-1);
}
