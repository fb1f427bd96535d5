// Run under Wine by the crash-catch test: faults as its argument says and, from the reporter
// thread, prints what was caught: the exception code, the routine at the fault, the data address
// and access of a memory fault, a register the faulting code set, and which thread faulted.
#include "crash/symbols.h"
#include "platform/windows/crash_catch.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Has to equal the literal that the probes load into rbx. report compares the caught rbx with it,
// so a changed literal would print "other" instead of "marked".
constexpr uint64_t marker = 0x1122334455667788;
DWORD mainThread;
bool faultWhileReporting;

// noinline keeps the fault inside a routine of its own, so the lookup by fault address finds this
// name and not main. Here eax is zeroed and 1 is written through rax, a write to address 0.
extern "C" __attribute__((noinline)) void probeNullWrite() {
    asm volatile("movabs $0x1122334455667788, %%rbx\n\txor %%eax, %%eax\n\tmovl $1, (%%rax)" ::
                     : "rax", "rbx", "memory");
}

// Reads instead of writing, and at a nonzero address, so the access kind and data address in the
// report differ from those of probeNullWrite.
extern "C" __attribute__((noinline)) void probeReadHigh() {
    asm volatile("movabs $0x1122334455667788, %%rbx\n\tmovabs $0x7ff0000000, %%rax\n\tmovl (%%rax), %%eax" ::
                     : "rax", "rbx", "memory");
}

// cltd extends eax = 1 into edx, so the dividend is a plain 1 and the fault comes from the zero in
// ecx, not from an overflowing quotient.
extern "C" __attribute__((noinline)) void probeDivide() {
    asm volatile(
        "movabs $0x1122334455667788, %%rbx\n\txor %%ecx, %%ecx\n\tmov $1, %%eax\n\tcltd\n\tidivl %%ecx" ::
            : "rax", "rbx", "rcx", "rdx");
}

extern "C" __attribute__((noinline)) void probeIllegal() {
    asm volatile("movabs $0x1122334455667788, %%rbx\n\tud2" ::: "rbx");
}

// hlt may run only in kernel mode, so in a user process it faults.
extern "C" __attribute__((noinline)) void probePrivileged() {
    asm volatile("movabs $0x1122334455667788, %%rbx\n\thlt" ::: "rbx");
}

extern "C" __attribute__((noinline)) void probeBreakpoint() {
    asm volatile("movabs $0x1122334455667788, %%rbx\n\tint3" ::: "rbx");
}

// volatile makes the compiler read the limit on each call, so it cannot work out the recursion's
// end beforehand.
volatile int overflowLimit = 1 << 30; // far beyond any stack

// Adding room[0] after the call keeps this from being a tail call that could become a loop; each
// level really takes over 1024 bytes of stack.
extern "C" __attribute__((noinline)) int probeOverflow(int depth) {
    volatile char room[1024]; // under a page: no stack probe routine in between
    room[0] = static_cast<char>(depth);
    return depth < overflowLimit ? probeOverflow(depth + 1) + room[0] : 0;
}

extern "C" __attribute__((noinline)) void probeThrow(int value) {
    if (value) throw std::runtime_error("uncaught");
}

DWORD WINAPI probeThread(void*) {
    probeNullWrite();
    return 0;
}

// Writes straight to the handle: report ends in TerminateProcess, which would not flush text left
// in a stdio buffer.
void print(const char* text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(std::strlen(text)), &written, nullptr);
}

// With the argument "second" this faults again before printing anything, giving a fault inside the
// reporter itself.
void report(crash_contextt* c) {
    if (faultWhileReporting) *static_cast<volatile int*>(nullptr) = 1;
    dbg_routinet routine;
    const char* name = dbg_findRoutine(c->faultAddress, &routine) ? routine.member : "?";
    char line[512];
    std::snprintf(line, sizeof(line), "code %08x at %s access %d data %llx rbx %s thread %s fpu %d\n",
                  c->exceptionCode, name, c->access, static_cast<unsigned long long>(c->dataAddress),
                  c->rbx == marker ? "marked" : "other", c->threadId == mainThread ? "main" : "other",
                  c->hasFpu);
    // A caught type name replaces the whole line, so the register, thread and data fields are not
    // printed for it.
    if (c->typeName[0])
        std::snprintf(line, sizeof(line), "code %08x at %s type %s\n", c->exceptionCode, name, c->typeName);
    print(line);
    // Exit code 3 means the report was printed; main's own failures return 2.
    TerminateProcess(GetCurrentProcess(), 3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    InitDBG();
    mainThread = GetCurrentThreadId();
    if (!crashwin_install(report)) return 2;
    const char* what = argv[1];
    faultWhileReporting = !std::strcmp(what, "second");
    if (!std::strcmp(what, "null") || faultWhileReporting) probeNullWrite();
    if (!std::strcmp(what, "read")) probeReadHigh();
    if (!std::strcmp(what, "divide")) probeDivide();
    if (!std::strcmp(what, "illegal")) probeIllegal();
    if (!std::strcmp(what, "privileged")) probePrivileged();
    if (!std::strcmp(what, "breakpoint")) probeBreakpoint();
    if (!std::strcmp(what, "overflow")) std::printf("%d\n", probeOverflow(0));
    if (!std::strcmp(what, "uncaught")) probeThrow(argc);
    if (!std::strcmp(what, "thread")) {
        // Without the wait, main could return 2 and end the process before the other thread's
        // fault is reported.
        HANDLE thread = CreateThread(nullptr, 0, probeThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
    }
    return 2;
}
