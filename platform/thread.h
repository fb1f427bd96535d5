// The calling thread's identity, for the crash reporter's thread registry: a small numeric id for
// the report and a native handle through which another thread can suspend it.
#pragma once

#include <cstdint>

// The system's handle of a thread, as a number (Linux: its pthread_t).
using platform_threadt = uintptr_t;

// The kernel's id of the calling thread (what a debugger or /proc shows). Async-signal-safe.
uint32_t platform_currentThreadId();
platform_threadt platform_currentThread();
