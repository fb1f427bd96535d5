/*
 * Reads the packed report lists back and writes them to disk. The readers rely on count and on the
 * NUL after each line, so an empty line is a single NUL and still counts. Saving goes through a
 * temporary file that replaces the target only once it is completely written and closed.
 */
#include "crash/registry.h"
#include "crash/report.h"

#include "core/wformat.h"

#include <cstring>

void reportlist_init(reportlistt* list, char* storage, size_t capacity) {
    *list = reportlistt{storage, capacity, 0, 0, 0};
}

const char* reportlist_line(const reportlistt* list, int index) {
    if (index < 0 || index >= list->count) return nullptr;
    const char* line = list->text;
    while (index--) line += std::strlen(line) + 1;
    return line;
}

// Allocates for the vector and its strings, so it must not be called from the crash handler.
std::vector<std::string> reportlist_lines(const reportlistt* list) {
    std::vector<std::string> lines;
    const char* line = list->text;
    for (int i = 0; i < list->count; i++, line += std::strlen(line) + 1) lines.emplace_back(line);
    return lines;
}

static int writeLines(crashos_filet file, const reportlistt* lines, const char* lineEnd) {
    const char* line = lines->text;
    for (int i = 0; i < lines->count; i++) {
        size_t length = std::strlen(line);
        if (!crashos_write(file, line, length) || !crashos_write(file, lineEnd, std::strlen(lineEnd)))
            return 0;
        line += length + 1;
    }
    return 1;
}

void crash_writeReport(crashos_filet file, const reportlistt* lines, const char* lineEnd) {
    writeLines(file, lines, lineEnd);
}

int crash_saveReport(const char* path, const reportlistt* lines) {
    // A name of this process's own, created new: the folder may be shared (/tmp), and a file or link
    // someone else put there under that name must not receive the report.
    char temporary[CRASH_PATH_SIZE];
    // Reaching the last usable position counts as cut off, so a name that just fits is refused
    // too.
    if (wformatf(temporary, sizeof temporary, "%s.%d.tmp", path, crashos_processId()) >=
        static_cast<int>(sizeof temporary) - 1)
        return 0;
    crashos_filet file = crashos_createFile(temporary);
    if (file == CRASHOS_NO_FILE) return 0;
    int ok = writeLines(file, lines, "\r\n");
    // Closing comes first in the expression so that it happens even after a failed write; a failed
    // close also counts as failure.
    ok = crashos_close(file) && ok;
    if (ok && crashos_replaceFile(temporary, path)) return 1;
    // Reached when writing, closing or replacing failed; only the temporary file is removed here.
    crashos_removeFile(temporary);
    return 0;
}
