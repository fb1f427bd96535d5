// Showing a crash: the crashed process starts the dialog program ("brisk-crashdialog", looked for
// next to the executable, then where the build put it) and feeds it the finished report through a
// pipe on its standard input. The dialog is drawn by that separate, healthy process, so it works
// whatever state the crashed one is in (a fault inside the window system or GL, locks held).
//
// The dialog program shows "Program Failure" with the disassembly, registers, reason and call
// stack; Save writes "crashinfo.txt" next to the crashed executable, OK, Escape and the close box
// end it. Without a display it writes the file and ends at once. Either way the crashed process
// then ends with exit status -1; when the dialog program cannot be run or dies, the crashed
// process writes the file itself.
#pragma once

#include "crash/report.h"

#include <cstdint>

#define CRASH_DIALOG_PROGRAM "brisk-crashdialog"
#define CRASH_MESSAGE_MAGIC 0x4B435242u
#define CRASH_MESSAGE_LISTS 4 // disassembly, registers, call stack, file
#define CRASH_MESSAGE_LIST_MAX (1u << 20)

// Dialog program exit codes.
#define CRASH_DIALOG_CLOSED 0    // the viewer closed the dialog
#define CRASH_DIALOG_HEADLESS 3  // no display: the report file was written instead
#define CRASH_DIALOG_BAD_INPUT 4 // the message was incomplete or malformed

// What goes down the pipe, followed by the lists' text (bytes[i] bytes each, lines NUL-terminated).
struct crash_messaget {
    uint32_t magic;
    int32_t faultLine;
    uint32_t bytes[CRASH_MESSAGE_LISTS];
    char reason[REPORT_LINE_SIZE];
    char savePath[PATH_MAX];
};

// Runs the dialog program with the report and waits for it to end. Async-signal-safe.
void crash_presentReport(const crash_reportt* report);
