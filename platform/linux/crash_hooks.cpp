// The crash reporter's fault hooks on Linux: signal handlers for the processor faults, the register
// record from the signal's machine context, each registered thread's alternate signal stack, and a
// real-time signal that parks the other threads.
#include "platform/crash_os.h"
#include "platform/linux/crash_signal.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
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
static void (*faultHook)(crash_contextt* context);
static bool installed;
static std::atomic<int> threadsStopped{0};

// A real-time signal that nothing else in the program uses: it parks a thread for good.
static int stopSignal() {
    return SIGRTMIN + 5;
}

void crashos_parkForever() {
    sigset_t all;
    sigfillset(&all);
    for (;;) sigsuspend(&all);
}

static void onStop(int, siginfo_t*, void*) {
    threadsStopped.fetch_add(1);
    crashos_parkForever();
}

void crashos_exitNow(int status) {
    _exit(status);
}

void crashos_sleep(int milliseconds) {
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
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

static void captureRegisters(crash_contextt* context, const ucontext_t* uc) {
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
}

static void captureSignal(crash_contextt* context, int signal, const siginfo_t* info, const ucontext_t* uc) {
    std::memset(context, 0, sizeof *context);
    captureRegisters(context, uc);
    context->signal = signal;
    context->signalCode = info->si_code;
    context->dataAddress = reinterpret_cast<uintptr_t>(info->si_addr);
    // Page faults carry the access kind in bit 1 of the error code; a general-protection fault
    // (SI_KERNEL) has no address to speak of.
    bool pageFault =
        (signal == SIGSEGV || signal == SIGBUS) && info->si_code > 0 && info->si_code != SI_KERNEL;
    context->access = pageFault ? ((uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0) : -1;
    context->threadId = platform_currentThreadId();
    context->exceptionCode = crashos_exceptionCode(signal, info->si_code, context);
    context->faultAddress = context->rip;
    // After int3 the instruction pointer is past it; the fault is the int3 itself.
    uint8_t before = 0;
    if (context->exceptionCode == CRASH_BREAKPOINT && crashos_readMemory(&before, context->rip - 1, 1) &&
        before == 0xCC)
        context->faultAddress = context->rip - 1;
}

static void onFault(int signal, siginfo_t* info, void* uc) {
    // On the alternate stack, which has room for it; each faulting thread has its own.
    crash_contextt context;
    captureSignal(&context, signal, info, static_cast<const ucontext_t*>(uc));
    faultHook(&context);
}

static void captureHere(crash_contextt* context) {
    ucontext_t uc;
    getcontext(&uc);
    captureRegisters(context, &uc);
    // A saved user context has no segment registers or floating-point area of its own.
    context->cs = selector(SELECTOR_CS), context->ss = selector(SELECTOR_SS);
    context->fs = selector(SELECTOR_FS), context->gs = selector(SELECTOR_GS);
    alignas(16) uint8_t area[512];
    asm volatile("fxsave %0" : "=m"(area));
    readFxsaveArea(context, area);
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
    if (!crashos_readMemory(bytes, ip - 6, 6)) return ip;
    if (bytes[1] == 0xE8) return ip - 5;
    if (bytes[0] == 0xFF && bytes[1] == 0x15) return ip - 6;
    return ip;
}

void crashos_captureThrowSite(crash_contextt* context) {
    captureHere(context);
    throwsitet site{};
    _Unwind_Backtrace(findThrower, &site);
    if (site.found) {
        context->rip = callBefore(site.ip);
        context->rsp = site.sp;
        context->rbx = site.rbx, context->rbp = site.rbp;
        context->r12 = site.r12, context->r13 = site.r13, context->r14 = site.r14, context->r15 = site.r15;
    }
}

void crashos_install(void (*fault)(crash_contextt* context)) {
    if (installed) return;
    faultHook = fault;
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
    installed = true;
}

void crashos_uninstall() {
    if (!installed) return;
    for (int i = 0; i < FAULT_SIGNALS; i++) sigaction(faultSignals[i], &previousFault[i], nullptr);
    sigaction(stopSignal(), &previousStop, nullptr);
    installed = false;
}

static thread_local stack_t previousStack;

void crashos_threadEnter(void** state) {
    *state = nullptr;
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
    *state = block;
}

void crashos_threadLeave(void** state) {
    if (!*state) return;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (previousStack.ss_flags & SS_DISABLE) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    } else {
        sigaltstack(&previousStack, nullptr);
    }
    munmap(*state, SIGNAL_STACK_SIZE + page);
    *state = nullptr;
}

int crashos_stopThread(uint32_t threadId, platform_threadt) {
    return syscall(SYS_tgkill, getpid(), threadId, stopSignal()) == 0;
}

void crashos_awaitStopped(int count) {
    for (int wait = 0; wait < 500 && threadsStopped.load() < count; wait++) crashos_sleep(1);
}

void crashos_ignoreBrokenPipe() {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}
