#include "platform/windows/crash_catch.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {

// The exception code an uncaught C++ exception is reported with.
constexpr DWORD CRASH_CPP_EXCEPTION_CODE = 0xE06D7363;

// Stack kept for the overflow handler: the vectored handler and the exception dispatch before it.
constexpr ULONG overflowRoom = 64 * 1024;

void (*reportCrash)(crash_contextt*);
crash_contextt record;
HANDLE wake, reporter;
DWORD reporterThread;
volatile LONG faultingThread; // the thread being reported; 0 until a crash
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter;
PVOID vectored;
std::terminate_handler previousTerminate;
bool installed;
const std::type_info* uncaughtType; // named on the reporter thread: demangling allocates

void writeError(const char* text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(std::strlen(text)), &written, nullptr);
}

void fill(crash_contextt* context, const EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* e = info->ExceptionRecord;
    const CONTEXT* c = info->ContextRecord;
    std::memset(context, 0, sizeof *context);
    context->rax = c->Rax, context->rbx = c->Rbx, context->rcx = c->Rcx, context->rdx = c->Rdx;
    context->rsi = c->Rsi, context->rdi = c->Rdi, context->rbp = c->Rbp, context->rsp = c->Rsp;
    context->r8 = c->R8, context->r9 = c->R9, context->r10 = c->R10, context->r11 = c->R11;
    context->r12 = c->R12, context->r13 = c->R13, context->r14 = c->R14, context->r15 = c->R15;
    context->rip = c->Rip, context->rflags = c->EFlags;
    context->cs = c->SegCs, context->ds = c->SegDs, context->es = c->SegEs;
    context->ss = c->SegSs, context->fs = c->SegFs, context->gs = c->SegGs;
    if ((c->ContextFlags & CONTEXT_FLOATING_POINT) == CONTEXT_FLOATING_POINT) {
        // The saved floating-point area has the FXSAVE layout.
        const auto* area = reinterpret_cast<const uint8_t*>(&c->FltSave);
        std::memcpy(&context->fpuStatus, area + 2, 2);
        std::memcpy(&context->mxcsr, area + 24, 4);
        for (int i = 0; i < 8; i++) std::memcpy(context->st[i], area + 32 + 16 * i, 10);
        context->hasFpu = 1;
    }
    context->exceptionCode = e->ExceptionCode;
    context->faultAddress = reinterpret_cast<uintptr_t>(e->ExceptionAddress);
    context->access = -1;
    if (e->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && e->NumberParameters >= 2) {
        // 0 read, 1 write, 8 an instruction fetch (a read of code).
        const ULONG_PTR kind = e->ExceptionInformation[0];
        context->access = kind == 1 ? 1 : (kind == 0 || kind == 8) ? 0 : -1;
        context->dataAddress = e->ExceptionInformation[1];
    }
    context->threadId = GetCurrentThreadId();
}

// On the faulting thread: record, wake the reporter, wait. No allocation, no C runtime.
LONG catchFault(EXCEPTION_POINTERS* info) {
    const DWORD self = GetCurrentThreadId();
    if (self == reporterThread) {
        writeError("crash reporter: a second fault while reporting; the process ends\n");
        TerminateProcess(GetCurrentProcess(), 255);
    }
    if (InterlockedCompareExchange(&faultingThread, LONG(self), 0) == 0) {
        fill(&record, info);
        SetEvent(wake);
    }
    for (;;) Sleep(INFINITE);
}

// Walks from here with the unwind tables to the frame that called __cxa_throw (or __cxa_rethrow):
// an uncaught exception terminates before any unwinding, so the thrower's frame is still on the
// stack. context becomes that frame's registers: rip the return address, rsp as after the call,
// the callee-saved registers restored. False when no throw routine is on the stack.
bool toThrowSite(CONTEXT* context) {
    CONTEXT walk = *context;
    bool inThrow = false;
    for (int depth = 0; depth < 128 && walk.Rip; ++depth) {
        DWORD64 base = 0;
        PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(walk.Rip, &base, nullptr);
        const uintptr_t start = entry ? base + entry->BeginAddress : 0;
        const bool isThrow = start && (start == reinterpret_cast<uintptr_t>(&__cxxabiv1::__cxa_throw) ||
                                       start == reinterpret_cast<uintptr_t>(&__cxxabiv1::__cxa_rethrow));
        if (inThrow && !isThrow) {
            *context = walk;
            return true;
        }
        inThrow = inThrow || isThrow;
        if (!entry) { // a leaf routine: the return address is on top of the stack
            SIZE_T read = 0;
            if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(walk.Rsp), &walk.Rip,
                                   sizeof walk.Rip, &read) ||
                read != sizeof walk.Rip)
                return false;
            walk.Rsp += 8;
            continue;
        }
        void* handlerData;
        DWORD64 frame;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, walk.Rip, entry, &walk, &handlerData, &frame, nullptr);
    }
    return false;
}

// Start of the direct call (5 bytes) that returns to ip, else ip.
uintptr_t callBefore(uintptr_t ip) {
    uint8_t call = 0;
    SIZE_T read = 0;
    if (ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(ip - 5), &call, 1, &read) &&
        read == 1 && call == 0xE8)
        return ip - 5;
    return ip;
}

// An uncaught C++ exception: the throw site's registers, recorded like a fault.
[[noreturn]] void onTerminate() {
    CONTEXT here;
    RtlCaptureContext(&here);
    EXCEPTION_RECORD exception{};
    exception.ExceptionCode = CRASH_CPP_EXCEPTION_CODE;
    exception.ExceptionAddress = reinterpret_cast<void*>(here.Rip);
    if (toThrowSite(&here)) {
        here.Rip = callBefore(here.Rip);
        exception.ExceptionAddress = reinterpret_cast<void*>(here.Rip);
    }
    uncaughtType = __cxxabiv1::__cxa_current_exception_type();
    EXCEPTION_POINTERS pointers{&exception, &here};
    catchFault(&pointers);
    for (;;) Sleep(INFINITE);
}

LONG WINAPI onUnhandled(EXCEPTION_POINTERS* info) {
    return catchFault(info);
}

LONG WINAPI onVectored(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    return catchFault(info);
}

DWORD WINAPI reporterMain(void*) {
    WaitForSingleObject(wake, INFINITE);
    if (uncaughtType) {
        int status = 0;
        char* name = __cxxabiv1::__cxa_demangle(uncaughtType->name(), nullptr, nullptr, &status);
        std::strncpy(record.typeName, status == 0 && name ? name : uncaughtType->name(),
                     CRASH_TYPE_NAME_SIZE - 1);
        std::free(name);
    }
    reportCrash(&record);
    TerminateProcess(GetCurrentProcess(), 255);
    return 0;
}

} // namespace

int crashwin_install(void (*report)(crash_contextt* context)) {
    if (installed) return 1;
    if (!reporter) {
        wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wake) return 0;
        reporter = CreateThread(nullptr, 0, reporterMain, nullptr, 0, &reporterThread);
        if (!reporter) {
            CloseHandle(wake);
            wake = nullptr;
            return 0;
        }
    }
    reportCrash = report;
    crashwin_threadEnter();
    previousFilter = SetUnhandledExceptionFilter(onUnhandled);
    vectored = AddVectoredExceptionHandler(1, onVectored);
    previousTerminate = std::set_terminate(onTerminate);
    installed = true;
    return 1;
}

void crashwin_uninstall() {
    if (!installed) return;
    SetUnhandledExceptionFilter(previousFilter);
    if (vectored) RemoveVectoredExceptionHandler(vectored);
    vectored = nullptr;
    std::set_terminate(previousTerminate);
    installed = false;
}

void crashwin_threadEnter() {
    ULONG room = overflowRoom;
    SetThreadStackGuarantee(&room);
}

unsigned long crashwin_reporterId() {
    return reporterThread;
}
