// The calling thread's identity, for the crash reporter's thread registry: a small numeric id for
// the report and a native handle through which another thread can suspend it.
#pragma once

#include <cstdint>
#include <pthread.h>

using platform_threadt = pthread_t;

// The kernel's id of the calling thread (what a debugger or /proc shows).
uint32_t platform_currentThreadId();
platform_threadt platform_currentThread();
