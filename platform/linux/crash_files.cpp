// The crash report's files and folders on Linux, and the line that names the system: system calls
// only, for the crash handler.
#include "platform/crash_os.h"
#include "platform/selfexe.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

static_assert(CRASH_PATH_SIZE == PATH_MAX, "a report folder holds any path");

crashos_filet crashos_standardError() {
    return 2;
}

crashos_filet crashos_createFile(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
}

int crashos_write(crashos_filet file, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size) {
        ssize_t n = write(static_cast<int>(file), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

int crashos_close(crashos_filet file) {
    return close(static_cast<int>(file)) == 0;
}

int crashos_replaceFile(const char* from, const char* to) {
    return rename(from, to) == 0;
}

void crashos_removeFile(const char* path) {
    unlink(path);
}

int crashos_processId() {
    return static_cast<int>(getpid());
}

// Appends the texts to out (size bytes); 0 when they do not fit.
static int join(char* out, size_t size, std::initializer_list<const char*> parts) {
    size_t length = 0;
    for (const char* part : parts) {
        size_t n = std::strlen(part);
        if (length + n + 1 > size) return 0;
        std::memcpy(out + length, part, n);
        length += n;
    }
    out[length] = 0;
    return 1;
}

void crashos_makeFolders(const char* folder) {
    char path[PATH_MAX];
    if (!join(path, sizeof path - 1, {folder})) return;
    for (char* slash = path + 1; (slash = std::strchr(slash, '/')); slash++) {
        *slash = 0;
        mkdir(path, 0700);
        *slash = '/';
    }
    mkdir(path, 0700);
}

// getenv is not on the async-signal-safe list; the environment is read directly.
static const char* environmentValue(const char* name) {
    size_t length = std::strlen(name);
    for (char** entry = environ; entry && *entry; entry++)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
    return nullptr;
}

static void stateFolder(char* folder, size_t size) {
    // A relative $XDG_STATE_HOME is invalid and ignored, as an unset one.
    const char* state = environmentValue("XDG_STATE_HOME");
    const char* home = environmentValue("HOME");
    int named = 0;
    if (state && state[0] == '/')
        named = join(folder, size, {state, "/brisk"});
    else if (home && home[0] == '/')
        named = join(folder, size, {home, "/.local/state/brisk"});
    if (!named) folder[0] = 0;
}

// The executable's folder; empty when its path cannot be read.
static void programFolder(char* folder, size_t size) {
    ssize_t n = readlink(platform_selfExecutablePath(), folder, size);
    if (n <= 0 || static_cast<size_t>(n) >= size) {
        folder[0] = 0;
        return;
    }
    folder[n] = 0;
    char* slash = std::strrchr(folder, '/');
    if (!slash) {
        folder[0] = 0;
        return;
    }
    slash[slash == folder ? 1 : 0] = 0; // the root keeps its slash
}

void crashos_reportFolders(char (*folders)[CRASH_PATH_SIZE]) {
    programFolder(folders[0], CRASH_PATH_SIZE);
    stateFolder(folders[1], CRASH_PATH_SIZE);
    // The system call itself: the library's getcwd is not on the async-signal-safe list either.
    if (syscall(SYS_getcwd, folders[2], CRASH_PATH_SIZE) <= 0 || folders[2][0] != '/') folders[2][0] = 0;
    std::strcpy(folders[3], "/tmp");
}

int crashos_systemLine(char* out, size_t size) {
    utsname system;
    if (size == 0) return 0;
    out[0] = 0;
    return uname(&system) == 0 &&
           join(out, size, {"Linux ", system.release, " (", system.machine, ") [", system.version, "]"});
}
