#include "crash/capture.h"

#include "crash/dialog.h"
#include "crash/registry.h"
#include "crash/report.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>

static std::terminate_handler previousTerminate;
static bool installed;

// Kernel id of the thread that reports; 0 until a crash.
static std::atomic<uint32_t> reportingThread{0};
static crash_contextt exceptionContext;

static void writeError(const char* text) {
    crashos_write(crashos_standardError(), text, std::strlen(text));
}

// Lets one thread report. A second thread that faults meanwhile waits until the process ends; the
// reporting thread itself faulting again ends the process at once.
static void enterReport() {
    uint32_t self = platform_currentThreadId();
    uint32_t expected = 0;
    if (reportingThread.compare_exchange_strong(expected, self)) return;
    if (expected == self) {
        writeError("crash reporter: a second fault while reporting; the process ends\n");
        crashos_exitNow(255);
    }
    crashos_parkForever();
}

static void onFault(crash_contextt* context) {
    enterReport();
    crash_report(context);
}

static void onTerminate() {
    enterReport();
    crash_contextt* context = &exceptionContext;
    std::memset(context, 0, sizeof *context);
    if (std::type_info* type = __cxxabiv1::__cxa_current_exception_type()) {
        int status = 0;
        char* name = __cxxabiv1::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        std::strncpy(context->typeName, status == 0 && name ? name : type->name(), CRASH_TYPE_NAME_SIZE - 1);
        std::free(name);
    }
    crashos_captureThrowSite(context);
    context->threadId = platform_currentThreadId();
    context->signal = 0;
    context->access = -1;
    context->exceptionCode = CRASH_CPP_EXCEPTION;
    context->faultAddress = context->rip;
    crash_report(context);
}

void crash_install() {
    if (installed) return;
    crashos_install(onFault);
    previousTerminate = std::set_terminate(onTerminate);
    installed = true;
}

void crash_uninstall() {
    if (!installed) return;
    crashos_uninstall();
    std::set_terminate(previousTerminate);
    installed = false;
}

struct stoppert {
    uint32_t self;
    int sent;
};

static void stopOne(const ThreadData* thread, void* data) {
    auto* stopper = static_cast<stoppert*>(data);
    if (thread->threadId == 0 || thread->threadId == stopper->self) return;
    stopper->sent += crashos_stopThread(thread->threadId, thread->handle);
}

int crash_stopOtherThreads(uint32_t selfId) {
    registry_crashFreeze();
    stoppert stopper{selfId, 0};
    registry_crashWalk(stopOne, &stopper);
    crashos_awaitStopped(stopper.sent);
    return stopper.sent;
}

void crash_report(crash_contextt* context) {
    // On every path here (a fault, an uncaught exception): a dialog that dies before reading must
    // turn the writes to it into errors, not end the process before the report is saved.
    crashos_ignoreBrokenPipe();
    crash_stopOtherThreads(context->threadId);
    static crash_reportt report;
    crash_buildReport(&report, context);
    crash_writeReport(crashos_standardError(), &report.file, "\n");
    crash_presentReport(&report);
    crashos_exitNow(255);
}
