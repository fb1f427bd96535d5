#include "crash/dialog.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef BRISK_CRASHDIALOG_PATH
#define BRISK_CRASHDIALOG_PATH ""
#endif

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
    static char dialogPath[PATH_MAX];
    if (!SpliceProgramPath(dialogPath, sizeof dialogPath, CRASH_DIALOG_PROGRAM)) dialogPath[0] = 0;
    int fds[2];
    int status = -1;
    if (syscall(SYS_pipe2, fds, O_CLOEXEC) == 0) {
        // A plain fork without the library's fork handlers, whose locks another thread may hold;
        // the child only execs.
        long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
        if (child == 0) {
            dup2(fds[0], 0);
            char name[] = CRASH_DIALOG_PROGRAM;
            char* argv[] = {name, nullptr};
            if (dialogPath[0]) execve(dialogPath, argv, environ);
            execve(BRISK_CRASHDIALOG_PATH, argv, environ);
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
            std::memcpy(message.savePath, report->savePath, sizeof message.savePath);
            // A dialog that is gone makes these writes fail (SIGPIPE is blocked in the handler).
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
    if (!shown && report->savePath[0]) crash_saveReport(report->savePath, &report->file);
}
