#include "crash/dialog.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int writeAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

void crash_presentReport(const crash_reportt* report) {
    int fds[2];
    int status = -1;
    if (syscall(SYS_pipe2, fds, O_CLOEXEC) == 0) {
        // A plain fork without the library's fork handlers, whose locks another thread may hold;
        // the child only execs.
        long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
        if (child == 0) {
            dup2(fds[0], 0);
            // The executable itself, even when its file has been moved or deleted since it started.
            char name[] = CRASH_DIALOG_NAME;
            char* argv[] = {name, const_cast<char*>(crash_dialogMarker), nullptr};
            execve("/proc/self/exe", argv, environ);
            _exit(127);
        }
        close(fds[0]);
        if (child > 0) {
            static crash_messaget message;
            message.magic = CRASH_MESSAGE_MAGIC;
            message.faultLine = report->faultLine;
            const reportlistt* lists[CRASH_MESSAGE_LISTS] = {&report->disassembly, &report->registers,
                                                             &report->callStack, &report->file};
            for (int i = 0; i < CRASH_MESSAGE_LISTS; i++)
                message.bytes[i] = static_cast<uint32_t>(lists[i]->used);
            std::memcpy(message.reason, report->reason, sizeof message.reason);
            std::memcpy(message.folders, report->folders, sizeof message.folders);
            // A dialog that is gone makes these writes fail: SIGPIPE is blocked on both crash paths.
            if (writeAll(fds[1], &message, sizeof message))
                for (const reportlistt* list : lists)
                    if (!writeAll(fds[1], list->text, list->used)) break;
            close(fds[1]);
            while (waitpid(static_cast<pid_t>(child), &status, 0) < 0 && errno == EINTR) {
            }
        } else {
            close(fds[1]);
        }
    }
    bool shown = WIFEXITED(status) &&
                 (WEXITSTATUS(status) == CRASH_DIALOG_CLOSED || WEXITSTATUS(status) == CRASH_DIALOG_HEADLESS);
    if (!shown) crash_saveReportSomewhere(report->folders, &report->file);
}
