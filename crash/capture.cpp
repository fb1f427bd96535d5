#include "crash/capture.h"

#include "crash/dialog.h"
#include "crash/memory.h"
#include "crash/reason.h"
#include "crash/registry.h"
#include "crash/report.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#define SIGNAL_STACK_SIZE (256 * 1024)
#define FAULT_SIGNALS 5

static const int faultSignals[FAULT_SIGNALS] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
static struct sigaction previousFault[FAULT_SIGNALS];
static struct sigaction previousStop;
static std::terminate_handler previousTerminate;
static bool installed;

// Kernel id of the thread that reports; 0 until a crash.
static std::atomic<uint32_t> reportingThread{0};
static std::atomic<int> threadsStopped{0};
static crash_contextt crashContext;

// A real-time signal that nothing else in the program uses: it parks a thread for good.
static int stopSignal() {
    return SIGRTMIN + 5;
}

static uint32_t currentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

static void writeError(const char* text) {
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
}

static void onStop(int, siginfo_t*, void*) {
    threadsStopped.fetch_add(1);
    sigset_t all;
    sigfillset(&all);
    for (;;) sigsuspend(&all);
}

// Lets one thread report. A second thread that faults meanwhile waits until the process ends; the
// reporting thread itself faulting again ends the process at once.
static void enterReport() {
    uint32_t self = currentThreadId();
    uint32_t expected = 0;
    if (reportingThread.compare_exchange_strong(expected, self)) return;
    if (expected == self) {
        writeError("crash reporter: a second fault while reporting; the process ends\n");
        _exit(255);
    }
    sigset_t all;
    sigfillset(&all);
    for (;;) sigsuspend(&all);
}

static void readFxsaveArea(crash_contextt* context, const uint8_t* area) {
    std::memcpy(&context->fpuStatus, area + 2, 2);
    std::memcpy(&context->mxcsr, area + 24, 4);
    for (int i = 0; i < 8; i++) std::memcpy(context->st[i], area + 32 + 16 * i, 10);
    context->hasFpu = 1;
}

enum { SELECTOR_DS, SELECTOR_ES, SELECTOR_SS, SELECTOR_CS, SELECTOR_FS, SELECTOR_GS };

static uint16_t selector(int which) {
    uint16_t value = 0;
    switch (which) {
    case SELECTOR_DS:
        asm volatile("mov %%ds, %0" : "=r"(value));
        break;
    case SELECTOR_ES:
        asm volatile("mov %%es, %0" : "=r"(value));
        break;
    case SELECTOR_SS:
        asm volatile("mov %%ss, %0" : "=r"(value));
        break;
    case SELECTOR_CS:
        asm volatile("mov %%cs, %0" : "=r"(value));
        break;
    case SELECTOR_FS:
        asm volatile("mov %%fs, %0" : "=r"(value));
        break;
    default:
        asm volatile("mov %%gs, %0" : "=r"(value));
        break;
    }
    return value;
}

// Kernel flag: the top 16 bits of REG_CSGSFS hold SS.
#define CONTEXT_HAS_SS 0x2

static void captureSignal(crash_contextt* context, int signal, const siginfo_t* info, const ucontext_t* uc) {
    const greg_t* g = uc->uc_mcontext.gregs;
    context->rax = g[REG_RAX], context->rbx = g[REG_RBX], context->rcx = g[REG_RCX],
    context->rdx = g[REG_RDX];
    context->rsi = g[REG_RSI], context->rdi = g[REG_RDI], context->rbp = g[REG_RBP],
    context->rsp = g[REG_RSP];
    context->r8 = g[REG_R8], context->r9 = g[REG_R9], context->r10 = g[REG_R10], context->r11 = g[REG_R11];
    context->r12 = g[REG_R12], context->r13 = g[REG_R13], context->r14 = g[REG_R14],
    context->r15 = g[REG_R15];
    context->rip = g[REG_RIP], context->rflags = g[REG_EFL];
    uint64_t csgsfs = g[REG_CSGSFS];
    context->cs = static_cast<uint16_t>(csgsfs), context->gs = static_cast<uint16_t>(csgsfs >> 16);
    context->fs = static_cast<uint16_t>(csgsfs >> 32);
    context->ss =
        (uc->uc_flags & CONTEXT_HAS_SS) ? static_cast<uint16_t>(csgsfs >> 48) : selector(SELECTOR_SS);
    context->ds = selector(SELECTOR_DS), context->es = selector(SELECTOR_ES);
    if (uc->uc_mcontext.fpregs)
        readFxsaveArea(context, reinterpret_cast<const uint8_t*>(uc->uc_mcontext.fpregs));

    context->signal = signal;
    context->signalCode = info->si_code;
    context->dataAddress = reinterpret_cast<uintptr_t>(info->si_addr);
    // Page faults carry the access kind in bit 1 of the error code; a general-protection fault
    // (SI_KERNEL) has no address to speak of.
    bool pageFault =
        (signal == SIGSEGV || signal == SIGBUS) && info->si_code > 0 && info->si_code != SI_KERNEL;
    context->access = pageFault ? ((g[REG_ERR] & 2) ? 1 : 0) : -1;
    context->threadId = currentThreadId();
    context->exceptionCode = crash_exceptionCode(signal, info->si_code, context);
    context->faultAddress = context->rip;
    // After int3 the instruction pointer is past it; the fault is the int3 itself.
    uint8_t before = 0;
    if (context->exceptionCode == CRASH_BREAKPOINT && crash_readMemory(&before, context->rip - 1, 1) &&
        before == 0xCC)
        context->faultAddress = context->rip - 1;
}

static void onFault(int signal, siginfo_t* info, void* uc) {
    enterReport();
    captureSignal(&crashContext, signal, info, static_cast<const ucontext_t*>(uc));
    crash_report(&crashContext);
}

// The frame that called __cxa_throw (or __cxa_rethrow): an uncaught exception terminates before
// any unwinding, so the thrower's frame is still on the stack. The throw routine may be wrapped (a
// sanitizer's interceptor): the thrower is the first frame after the last throw frame.
struct throwsitet {
    int inThrow, found;
    uintptr_t throwCfa;
    uintptr_t ip, sp, rbx, rbp, r12, r13, r14, r15;
};

static int isThrowRoutine(uintptr_t start) {
    if (start == reinterpret_cast<uintptr_t>(&__cxxabiv1::__cxa_throw) ||
        start == reinterpret_cast<uintptr_t>(&__cxxabiv1::__cxa_rethrow))
        return 1;
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(start), &info) || !info.dli_sname) return 0;
    return std::strstr(info.dli_sname, "__cxa_throw") || std::strstr(info.dli_sname, "__cxa_rethrow");
}

static _Unwind_Reason_Code findThrower(_Unwind_Context* unwind, void* data) {
    auto* site = static_cast<throwsitet*>(data);
    if (isThrowRoutine(_Unwind_GetRegionStart(unwind))) {
        site->inThrow = 1;
        site->throwCfa = _Unwind_GetCFA(unwind);
        return _URC_NO_REASON;
    }
    if (!site->inThrow) return _URC_NO_REASON;
    site->found = 1;
    site->ip = _Unwind_GetIP(unwind);
    site->sp = site->throwCfa;
    // DWARF register numbers of the callee-saved registers.
    site->rbx = _Unwind_GetGR(unwind, 3), site->rbp = _Unwind_GetGR(unwind, 6);
    site->r12 = _Unwind_GetGR(unwind, 12), site->r13 = _Unwind_GetGR(unwind, 13);
    site->r14 = _Unwind_GetGR(unwind, 14), site->r15 = _Unwind_GetGR(unwind, 15);
    return _URC_END_OF_STACK;
}

// Start of the call instruction that returns to ip: a direct call (5 bytes) or a call through
// the global offset table (6 bytes).
static uintptr_t callBefore(uintptr_t ip) {
    uint8_t bytes[6];
    if (!crash_readMemory(bytes, ip - 6, 6)) return ip;
    if (bytes[1] == 0xE8) return ip - 5;
    if (bytes[0] == 0xFF && bytes[1] == 0x15) return ip - 6;
    return ip;
}

static void onTerminate() {
    enterReport();
    crash_contextt* context = &crashContext;
    std::memset(context, 0, sizeof *context);
    if (std::type_info* type = __cxxabiv1::__cxa_current_exception_type()) {
        int status = 0;
        char* name = __cxxabiv1::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        std::strncpy(context->typeName, status == 0 && name ? name : type->name(), CRASH_TYPE_NAME_SIZE - 1);
        std::free(name);
    }
    ucontext_t uc;
    getcontext(&uc);
    siginfo_t info{};
    captureSignal(context, 0, &info, &uc);
    // A saved user context has no segment registers: they are the thread's own.
    context->cs = selector(SELECTOR_CS), context->ss = selector(SELECTOR_SS);
    context->fs = selector(SELECTOR_FS), context->gs = selector(SELECTOR_GS);
    alignas(16) uint8_t area[512];
    asm volatile("fxsave %0" : "=m"(area));
    readFxsaveArea(context, area);
    throwsitet site{};
    _Unwind_Backtrace(findThrower, &site);
    if (site.found) {
        context->rip = callBefore(site.ip);
        context->rsp = site.sp;
        context->rbx = site.rbx, context->rbp = site.rbp;
        context->r12 = site.r12, context->r13 = site.r13, context->r14 = site.r14, context->r15 = site.r15;
    }
    context->signal = 0;
    context->access = -1;
    context->exceptionCode = CRASH_CPP_EXCEPTION;
    context->faultAddress = context->rip;
    crash_report(context);
}

void crash_install() {
    if (installed) return;
    struct sigaction action {};
    action.sa_sigaction = onFault;
    // SA_NODEFER: a second fault while reporting enters the handler again and ends the process,
    // where a blocked fault signal would kill it without a word.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < FAULT_SIGNALS; i++) sigaction(faultSignals[i], &action, &previousFault[i]);
    struct sigaction stop {};
    stop.sa_sigaction = onStop;
    stop.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigfillset(&stop.sa_mask);
    sigaction(stopSignal(), &stop, &previousStop);
    previousTerminate = std::set_terminate(onTerminate);
    installed = true;
}

void crash_uninstall() {
    if (!installed) return;
    for (int i = 0; i < FAULT_SIGNALS; i++) sigaction(faultSignals[i], &previousFault[i], nullptr);
    sigaction(stopSignal(), &previousStop, nullptr);
    std::set_terminate(previousTerminate);
    installed = false;
}

static thread_local stack_t previousStack;

void crash_threadEnter(ThreadData* thread) {
    // One guard page below the stack, so an overflow of the handler itself faults cleanly.
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* block =
        mmap(nullptr, SIGNAL_STACK_SIZE + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    mprotect(block, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(block) + page;
    stack.ss_size = SIGNAL_STACK_SIZE;
    if (sigaltstack(&stack, &previousStack) != 0) {
        munmap(block, SIGNAL_STACK_SIZE + page);
        return;
    }
    thread->signalStack = block;
}

void crash_threadLeave(ThreadData* thread) {
    if (!thread->signalStack) return;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (previousStack.ss_flags & SS_DISABLE) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    } else {
        sigaltstack(&previousStack, nullptr);
    }
    munmap(thread->signalStack, SIGNAL_STACK_SIZE + page);
    thread->signalStack = nullptr;
}

struct stoppert {
    uint32_t self;
    pid_t process;
    int sent;
};

static void stopOne(const ThreadData* thread, void* data) {
    auto* stopper = static_cast<stoppert*>(data);
    if (thread->threadId == 0 || thread->threadId == stopper->self) return;
    if (syscall(SYS_tgkill, stopper->process, thread->threadId, stopSignal()) == 0) stopper->sent++;
}

int crash_stopOtherThreads(uint32_t selfId) {
    registry_crashFreeze();
    stoppert stopper{selfId, getpid(), 0};
    registry_crashWalk(stopOne, &stopper);
    // Wait until each has arrived in its stop handler (at most half a second: a thread blocked in
    // the kernel with the signal masked cannot answer, and must not hold up the report).
    for (int wait = 0; wait < 500 && threadsStopped.load() < stopper.sent; wait++) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return stopper.sent;
}

void crash_report(crash_contextt* context) {
    // On every path here (a fault signal, an uncaught exception): a dialog that dies before reading
    // must turn the writes to it into errors, not end the process before the report is saved.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    crash_stopOtherThreads(context->threadId);
    static crash_reportt report;
    crash_buildReport(&report, context);
    crash_writeReport(2, &report.file, "\n");
    crash_presentReport(&report);
    _exit(255);
}
