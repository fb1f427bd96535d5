// Where "crashinfo.txt" goes: beside the executable when its folder takes it, else in the user's
// state folder, the current folder or /tmp, so that a presentation copied into a read-only folder
// still leaves its report somewhere, and standard error always says where.
#include "crash/report.h"

#include "core/wformat.h"

#include <cstring>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    if (state && state[0] == '/')
        wformatf(folder, size, "%s/brisk", state);
    else if (home && home[0] == '/')
        wformatf(folder, size, "%s/.local/state/brisk", home);
    else
        folder[0] = 0;
}

void crash_reportFolders(char (*folders)[PATH_MAX]) {
    if (SpliceProgramPath(folders[0], PATH_MAX, "")) {
        size_t length = std::strlen(folders[0]);
        if (length > 1) folders[0][length - 1] = 0; // the slash before the file name
    } else {
        folders[0][0] = 0;
    }
    stateFolder(folders[1], PATH_MAX);
    // The system call itself: the library's getcwd is not on the async-signal-safe list either.
    if (syscall(SYS_getcwd, folders[2], PATH_MAX) <= 0 || folders[2][0] != '/') folders[2][0] = 0;
    std::strcpy(folders[3], "/tmp");
}

// Creates the folder and any missing parent, each readable by the user alone.
static void makeFolders(const char* folder) {
    char path[PATH_MAX];
    if (wformatf(path, sizeof path, "%s", folder) >= static_cast<int>(sizeof path) - 1) return;
    for (char* slash = path + 1; (slash = std::strchr(slash, '/')); slash++) {
        *slash = 0;
        mkdir(path, 0700);
        *slash = '/';
    }
    mkdir(path, 0700);
}

static void writeError(const char* text) {
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
}

int crash_saveReportSomewhere(const char (*folders)[PATH_MAX], const reportlistt* lines) {
    char path[PATH_MAX], message[PATH_MAX + 64];
    for (int i = 0; i < CRASH_REPORT_FOLDERS; i++) {
        const char* folder = folders[i];
        if (!folder[0] || wformatf(path, sizeof path, "%s/%s", std::strcmp(folder, "/") ? folder : "",
                                   CRASH_FILE_NAME) >= static_cast<int>(sizeof path) - 1)
            continue;
        if (i == 1) makeFolders(folder); // the state folder need not exist yet
        if (crash_saveReport(path, lines)) {
            wformatf(message, sizeof message, "crash report written to %s\n", path);
            writeError(message);
            return 1;
        }
    }
    writeError("crash report not written: no folder would take it (beside the program, the state folder, "
               "the current folder, /tmp)\n");
    return 0;
}
