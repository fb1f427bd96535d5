// Starting the crash dialog on Linux: the crashed process runs its own executable again with a pipe
// on its standard input; the new process recognises its role from its arguments before main.
#include "platform/crash_os.h"
#include "platform/selfexe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

crashos_childt crashos_startDialog(const char* name, const char* marker, crashos_filet* input) {
    *input = CRASHOS_NO_FILE;
    int fds[2];
    if (syscall(SYS_pipe2, fds, O_CLOEXEC) != 0) return CRASHOS_NO_CHILD;
    // A plain fork without the library's fork handlers; the child only execs.
    long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (child == 0) {
        dup2(fds[0], 0);
        char* argv[] = {const_cast<char*>(name), const_cast<char*>(marker), nullptr};
        execve(platform_selfExecutablePath(), argv, environ);
        _exit(127);
    }
    close(fds[0]);
    if (child < 0) {
        close(fds[1]);
        return CRASHOS_NO_CHILD;
    }
    *input = fds[1];
    return child;
}

int crashos_waitChild(crashos_childt child) {
    int status = -1;
    while (waitpid(static_cast<pid_t>(child), &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The arguments, kept before any constructor runs: glibc hands them to the functions of the
// program's pre-initialisation array, which run before those of every constructor.
static int argumentCount;
static char** arguments;

static void keepArguments(int argc, char** argv, char**) {
    argumentCount = argc;
    arguments = argv;
}

using preinitt = void (*)(int, char**, char**);
[[gnu::section(".preinit_array"), gnu::used]] static preinitt keepArgumentsEntry = keepArguments;

int crashos_startedAs(const char* marker) {
    return argumentCount == 2 && std::strcmp(arguments[1], marker) == 0;
}

void crashos_endWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

int crashos_readInput(void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size) {
        ssize_t n = read(0, p, size);
        if (n <= 0) return 0;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}
