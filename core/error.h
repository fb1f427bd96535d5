// The two error reporters every module uses.
//
// Both format the message with the small printf subset the messages need (see wformat.h) into a
// 512-byte buffer (longer texts are cut), write it to standard error and show it in a modal message
// box titled "unexpected error!" or "fatal error!" (only where a display exists).
// error_fail returns to its caller, which carries on with its failed result; error_fatal runs
// freeSystem and ends the process with exit status -1.
//
// Message shapes used by the checks:
//   result check:     "<source text> (file <module>(%d)) returned 0x%x\n"   args: line, value
//   error-code check: "Error 0x%x in <source text> (file <module>(%d))\n"   args: code, line
//   plain text:       e.g. "heap overflow!"
#pragma once

#define ERROR_BUFFER_SIZE 512

void error_fail(const char* format, ...);
[[noreturn]] void error_fatal(const char* format, ...);

// The shut-down error_fatal runs before it exits: initSystem installs freeSystem here. Before
// that there is nothing to shut down.
void error_setShutdown(void (*shutdown)());
