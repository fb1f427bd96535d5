/*
 * Identifies the calling thread, by Windows id or by pthread handle.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <windows.h>

uint32_t platform_currentThreadId() {
    return GetCurrentThreadId();
}

platform_threadt platform_currentThread() {
    return static_cast<platform_threadt>(pthread_self());
}
