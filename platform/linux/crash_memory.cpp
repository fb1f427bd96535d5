// Reading the process's own memory on Linux without faulting, and its memory map from /proc.
#include "platform/crash_os.h"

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

int crashos_readMemory(void* out, uintptr_t address, size_t size) {
    if (size == 0) return 1;
    if (address + size < address) return 0;
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n == static_cast<ssize_t>(size)) return 1;
    if (n < 0 && (errno == EPERM || errno == ENOSYS)) return readThroughPipe(out, address, size);
    return 0;
}

static char mapsText[64 * 1024];

static uintptr_t parseHex(const char*& p) {
    uintptr_t value = 0;
    for (;; p++) {
        char c = *p;
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return value;
        value = value << 4 | static_cast<uintptr_t>(digit);
    }
}

int crashos_memoryRegions(crashos_regiont* regions, int max) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    int count = 0;
    // The map is read in pieces; a line cut at the end of one piece is kept for the next.
    size_t kept = 0;
    for (;;) {
        ssize_t n = read(fd, mapsText + kept, sizeof mapsText - 1 - kept);
        if (n <= 0) break;
        size_t filled = kept + static_cast<size_t>(n);
        mapsText[filled] = 0;
        char* line = mapsText;
        for (char* newline; (newline = std::strchr(line, '\n')); line = newline + 1) {
            const char* p = line;
            crashos_regiont region;
            region.start = parseHex(p);
            if (*p++ != '-') continue;
            region.end = parseHex(p);
            if (*p++ != ' ') continue;
            region.protection = (p[0] == 'r' ? CRASHOS_READ : 0) | (p[1] == 'w' ? CRASHOS_WRITE : 0) |
                                (p[2] == 'x' ? CRASHOS_EXEC : 0);
            if (count < max) regions[count++] = region;
        }
        kept = filled - static_cast<size_t>(line - mapsText);
        std::memmove(mapsText, line, kept);
        if (kept == sizeof mapsText - 1) kept = 0; // a line longer than the buffer: dropped
    }
    close(fd);
    return count;
}
