// The crash report's text: the registers, the crash reason, the registered threads, the system, the
// disassembly around the fault and the estimated call stack, as the dialog's lists and as the lines
// of "crashinfo.txt".
//
// crash_buildReport runs inside the crash handler on the faulting thread, with the other
// registered threads stopped: it is async-signal-safe and keeps everything in static storage
// (there is one report per process). The dialog process receives the finished lines (dialog.h).
#pragma once

#include "crash/context.h"
#include "crash/registry.h"

#include <cstddef>
#include <cstdint>

#define CRASH_FILE_NAME "crashinfo.txt"
#define CRASH_CODE_WINDOW 256 // code bytes decoded around the fault
#define CRASH_CODE_SLACK 16   // zero bytes behind them, so the last instruction never runs off

struct crash_reportt {
    reportlistt disassembly; // the list's lines: routine name or address, ": ", instruction
    int faultLine;           // the disassembly line of the faulting instruction, -1 when none
    reportlistt registers;
    char reason[REPORT_LINE_SIZE];
    reportlistt callStack;
    reportlistt file; // every line of the report file, in order
    // Where the file may go, best first (crashos_reportFolders).
    char folders[CRASH_REPORT_FOLDERS][CRASH_PATH_SIZE];
};

// Register lines (list and file), the MMX lines (list and file), the reason (into reason, and a
// file line), the registered threads (file). Any output may be null.
void ReportCrashData(reportlistt* list, char* reason, size_t reasonSize, reportlistt* file,
                     const crash_contextt* context);

// Captures the code window around the fault and fills every part of the report.
void crash_buildReport(crash_reportt* report, const crash_contextt* context);

// Writes the lines to the file, each followed by lineEnd. Async-signal-safe.
void crash_writeReport(crashos_filet file, const reportlistt* lines, const char* lineEnd);

// Writes the lines, each followed by CR LF, to path: first to a new temporary file beside it, which
// then replaces any old report at once. 1 on success. Async-signal-safe.
int crash_saveReport(const char* path, const reportlistt* lines);

// Saves the lines as "crashinfo.txt" in the first of the folders (crashos_reportFolders: beside the
// program, the user's state folder, the current folder, the temporary folder) that takes it
// (creating the state folder, private to the user, when it is missing) and says on standard error
// where it went, or that no folder took it. 1 when written. Async-signal-safe.
int crash_saveReportSomewhere(const char (*folders)[CRASH_PATH_SIZE], const reportlistt* lines);
