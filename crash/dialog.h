// Showing a crash: the crashed process starts its own executable again (crashos_startDialog) in the
// dialog role and feeds it the finished report through a pipe on its standard input. The dialog is
// drawn by that separate, healthy process, so it works whatever state the crashed one is in (a
// fault inside the window system or GL, locks held), and a program needs nothing beside it.
//
// The dialog role is chosen by a marker argument, checked before main and before the program's own
// static objects are made (dialog_role.cpp), in every program that can start it: a process in that
// role never runs the program it is a copy of.
//
// The dialog shows "Program Failure" with the disassembly, registers, reason and call stack; Save
// writes "crashinfo.txt" (crash_saveReportSomewhere), OK, Escape and the close box end it. Without a
// display it writes the file and ends at once. Either way the crashed process then ends with exit
// status -1; when the dialog cannot be started or dies, the crashed process writes the file itself.
#pragma once

#include "crash/report.h"

#include <cstdint>

#define CRASH_DIALOG_NAME "brisk-crash-dialog" // the dialog process's argv[0]
#define CRASH_MESSAGE_MAGIC 0x4B435242u
#define CRASH_MESSAGE_LISTS 4 // disassembly, registers, call stack, file
#define CRASH_MESSAGE_LIST_MAX (1u << 20)

// The argument that starts a program in the dialog role. Defined beside the check, so that every
// program that can start the dialog also has the check.
extern const char crash_dialogMarker[];

// Dialog process exit codes.
#define CRASH_DIALOG_CLOSED 0    // the viewer closed the dialog
#define CRASH_DIALOG_HEADLESS 3  // no display: the report file was written instead
#define CRASH_DIALOG_BAD_INPUT 4 // the message was incomplete or malformed

// What goes down the pipe, followed by the lists' text (bytes[i] bytes each, lines NUL-terminated).
struct crash_messaget {
    uint32_t magic;
    int32_t faultLine;
    uint32_t bytes[CRASH_MESSAGE_LISTS];
    char reason[REPORT_LINE_SIZE];
    char folders[CRASH_REPORT_FOLDERS][CRASH_PATH_SIZE];
};

// Runs the dialog with the report and waits for it to end. Async-signal-safe.
void crash_presentReport(const crash_reportt* report);
