/*
 * Gives the calling thread's kernel id and its pthread handle as numbers; the two are not
 * interchangeable.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(pthread_t) <= sizeof(platform_threadt), "a thread handle fits the number");

uint32_t platform_currentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

platform_threadt platform_currentThread() {
    return static_cast<platform_threadt>(pthread_self());
}
