#include "platform/thread.h"

#include <windows.h>

uint32_t platform_currentThreadId() {
    return GetCurrentThreadId();
}

platform_threadt platform_currentThread() {
    return pthread_self();
}
