// Catching a crash: the system's fault hooks (platform/crash_os.h: signal handlers for SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGTRAP on Linux) and the handler for an uncaught C++ exception, and
// the stop of the other registered threads.
//
// disasm_init installs everything with crash_install; disasm_free removes it with
// crash_uninstall, after which a fault takes the system's default action again. Registration
// (registry.h) prepares each registered thread for the hooks (crashos_threadEnter: on Linux its
// alternate signal stack), so even a stack overflow reaches the handler.
//
// On a crash the thread that reports, and only the first one when several fault at once, stops the
// other registered threads, builds the report and hands it to the dialog (report.h, dialog.h); a
// second fault on that thread while it reports ends the process at once. The process then ends with
// exit status -1. Everything done on a fault is async-signal-safe: no allocation, no blocking lock,
// no stdio.
#pragma once

#include "crash/context.h"

void crash_install();
void crash_uninstall();

// Stops every registered thread but selfId (they wait until the process ends); returns the number of
// threads asked to stop.
int crash_stopOtherThreads(uint32_t selfId);

// Reports the crash and ends the process with exit status -1; never returns.
[[noreturn]] void crash_report(crash_contextt* context);
