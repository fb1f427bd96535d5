// Catching a crash: the handlers for the processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP) and for an uncaught C++ exception, each registered thread's alternate signal stack, and
// the stop of the other registered threads.
//
// disasm_init installs everything with crash_install; disasm_free removes it with
// crash_uninstall, after which a fault takes the system's default action again. Registration
// (registry.h) gives each registered thread its alternate stack through crash_threadEnter and
// takes it back in crash_threadLeave, so even a stack overflow reaches the handler.
//
// On a crash the faulting thread, and only the first one when several fault at once, stops the
// other registered threads, builds the report and hands it to the dialog (report.h, dialog.h); a
// second fault on that thread while it reports ends the process at once. The process then ends with
// exit status -1. Everything done inside a signal handler is async-signal-safe: no allocation, no
// blocking lock, no stdio.
#pragma once

#include "crash/context.h"

struct ThreadData;

void crash_install();
void crash_uninstall();

// Called for the calling thread at its registration and its removal.
void crash_threadEnter(ThreadData* thread);
void crash_threadLeave(ThreadData* thread);

// Stops every other registered thread (they wait in a signal handler until the process ends);
// returns the number of threads stopped.
int crash_stopOtherThreads(uint32_t selfId);

// Reports the crash and ends the process with exit status -1; never returns.
[[noreturn]] void crash_report(crash_contextt* context);
