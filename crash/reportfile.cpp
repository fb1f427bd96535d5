#include "crash/registry.h"
#include "crash/report.h"

#include "core/wformat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void reportlist_init(reportlistt* list, char* storage, size_t capacity) {
    *list = reportlistt{storage, capacity, 0, 0, 0};
}

const char* reportlist_line(const reportlistt* list, int index) {
    if (index < 0 || index >= list->count) return nullptr;
    const char* line = list->text;
    while (index--) line += std::strlen(line) + 1;
    return line;
}

std::vector<std::string> reportlist_lines(const reportlistt* list) {
    std::vector<std::string> lines;
    const char* line = list->text;
    for (int i = 0; i < list->count; i++, line += std::strlen(line) + 1) lines.emplace_back(line);
    return lines;
}

static int writeAll(int fd, const char* data, size_t size) {
    while (size) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

static int writeLines(int fd, const reportlistt* lines, const char* lineEnd) {
    const char* line = lines->text;
    for (int i = 0; i < lines->count; i++) {
        size_t length = std::strlen(line);
        if (!writeAll(fd, line, length) || !writeAll(fd, lineEnd, std::strlen(lineEnd))) return 0;
        line += length + 1;
    }
    return 1;
}

void crash_writeReport(int fd, const reportlistt* lines, const char* lineEnd) {
    writeLines(fd, lines, lineEnd);
}

int crash_saveReport(const char* path, const reportlistt* lines) {
    // A name of this process's own, created new: the folder may be shared (/tmp), and a file or link
    // someone else put there under that name must not receive the report.
    char temporary[PATH_MAX];
    if (wformatf(temporary, sizeof temporary, "%s.%d.tmp", path, static_cast<int>(getpid())) >=
        static_cast<int>(sizeof temporary) - 1)
        return 0;
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return 0;
    int ok = writeLines(fd, lines, "\r\n");
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary, path) == 0) return 1;
    unlink(temporary);
    return 0;
}
