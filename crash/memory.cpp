#include "crash/memory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

// Where process_vm_readv is refused (a sandbox's system-call filter), a write from the address
// into a pipe tells readable from unreadable instead: the kernel answers EFAULT, nothing faults.
static int readThroughPipe(void* out, uintptr_t address, size_t size) {
    int fds[2];
    if (syscall(SYS_pipe2, fds, O_CLOEXEC) != 0) return 0;
    int ok = 1;
    auto* dst = static_cast<uint8_t*>(out);
    while (ok && size) {
        size_t n = size < 4096 ? size : 4096;
        ok = write(fds[1], reinterpret_cast<const void*>(address), n) == static_cast<ssize_t>(n) &&
             read(fds[0], dst, n) == static_cast<ssize_t>(n);
        address += n;
        dst += n;
        size -= n;
    }
    close(fds[0]);
    close(fds[1]);
    return ok;
}

int crash_readMemory(void* out, uintptr_t address, size_t size) {
    if (size == 0) return 1;
    if (address + size < address) return 0;
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n == static_cast<ssize_t>(size)) return 1;
    if (n < 0 && (errno == EPERM || errno == ENOSYS)) return readThroughPipe(out, address, size);
    return 0;
}

void crash_readPieces(uint8_t* out, uintptr_t address, size_t size, size_t piece) {
    if (crash_readMemory(out, address, size)) return;
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        if (!crash_readMemory(out + at, address + at, n)) std::memset(out + at, 0, n);
    }
}

int crash_readText(char* out, size_t size, uintptr_t address) {
    if (size == 0) return 0;
    size_t n = 0;
    // Page by page, so a text that ends just before an unmapped page is still read whole.
    while (n + 1 < size) {
        size_t pageLeft = 4096 - ((address + n) & 4095);
        size_t chunk = size - 1 - n < pageLeft ? size - 1 - n : pageLeft;
        if (!crash_readMemory(out + n, address + n, chunk)) break;
        void* end = std::memchr(out + n, 0, chunk);
        if (end) return 1;
        n += chunk;
    }
    out[n] = 0;
    return n > 0;
}
