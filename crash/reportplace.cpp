// Where "crashinfo.txt" goes: beside the executable when its folder takes it, else in the user's
// state folder, the current folder or the temporary folder, so that a presentation copied into a
// read-only folder still leaves its report somewhere, and standard error always says where.
#include "crash/report.h"

#include "core/wformat.h"

#include <cstring>

static void writeError(const char* text) {
    crashos_write(crashos_standardError(), text, std::strlen(text));
}

int crash_saveReportSomewhere(const char (*folders)[CRASH_PATH_SIZE], const reportlistt* lines) {
    char path[CRASH_PATH_SIZE], message[CRASH_PATH_SIZE + 64];
    for (int i = 0; i < CRASH_REPORT_FOLDERS; i++) {
        const char* folder = folders[i];
        if (!folder[0] || wformatf(path, sizeof path, "%s/%s", std::strcmp(folder, "/") ? folder : "",
                                   CRASH_FILE_NAME) >= static_cast<int>(sizeof path) - 1)
            continue;
        if (i == 1) crashos_makeFolders(folder); // the state folder need not exist yet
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
