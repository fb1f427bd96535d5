// Catching a fault on Windows without doing the work on the faulting thread. The faulting thread
// may have no stack left (an overflow) and may hold the C runtime's locks, so it only records the
// exception into a static crash_contextt, wakes a reporter thread that crashwin_install started
// beforehand, and waits for good. The reporter thread then builds the report while the faulting
// thread stays as the fault left it.
#pragma once

#include "crash/context.h"

// Starts the reporter thread and installs the unhandled-exception filter, a vectored handler for a
// stack overflow (which must not wait for the search through the frame handlers, itself in need of
// stack), and a terminate handler that records an uncaught C++ exception at its throw site with its
// type's name. report runs on the reporter thread, once, for the first fault; it must end the
// process. A fault of another thread meanwhile waits for good; a fault of the reporter thread
// itself ends the process at once with status 255. A second call before crashwin_uninstall does
// nothing. Returns 1 when installed.
int crashwin_install(void (*report)(crash_contextt* context));
// Gives the previous filter back and removes the vectored handler; the reporter thread stays
// parked for a later crashwin_install.
void crashwin_uninstall();

// Keeps room on the calling thread's stack for the handler of its own overflow.
void crashwin_threadEnter();

// The thread id of the reporter thread, 0 before crashwin_install.
unsigned long crashwin_reporterId();
