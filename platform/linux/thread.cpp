#include "platform/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32_t platform_currentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

platform_threadt platform_currentThread() {
    return pthread_self();
}
