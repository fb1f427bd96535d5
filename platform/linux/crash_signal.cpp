/*
 * Translates a signal and its si_code into one 32-bit exception code by scanning a constant rule
 * table, then refines two floating-point codes from the saved FPU flags. It writes no shared state
 * and allocates nothing.
 */
#include "platform/linux/crash_signal.h"

#include <csignal>

#define ANY_CODE 0x7FFFFFFF

struct signalrulet {
    int signal;
    int signalCode; // ANY_CODE matches every si_code
    uint32_t code;
};

// First match wins.
static const signalrulet signalRules[] = {
    {SIGSEGV, ANY_CODE, CRASH_ACCESS_VIOLATION},
    {SIGBUS, BUS_ADRALN, 0x80000002}, // misaligned data: missing from the table on purpose
    {SIGBUS, BUS_ADRERR, CRASH_ACCESS_VIOLATION},
    {SIGBUS, BUS_OBJERR, CRASH_ACCESS_VIOLATION},
    {SIGFPE, FPE_INTDIV, 0xC0000094},
    {SIGFPE, FPE_INTOVF, 0xC0000095},
    {SIGFPE, FPE_FLTDIV, 0xC000008E},
    {SIGFPE, FPE_FLTOVF, 0xC0000091},
    {SIGFPE, FPE_FLTUND, 0xC0000093},
    {SIGFPE, FPE_FLTRES, 0xC000008F},
    {SIGFPE, FPE_FLTINV, 0xC0000090},
    {SIGILL, ILL_PRVOPC, 0xC0000096},
    {SIGILL, ILL_PRVREG, 0xC0000096},
    {SIGILL, ILL_ILLOPC, 0xC000001D},
    {SIGILL, ILL_ILLOPN, 0xC000001D},
    {SIGILL, ILL_ILLADR, 0xC000001D},
    {SIGILL, ILL_ILLTRP, 0xC000001D},
    {SIGILL, ILL_COPROC, 0xC000001D},
    {SIGILL, ILL_BADSTK, 0xC000001D},
    {SIGTRAP, TRAP_TRACE, 0x80000004}, // single step: missing from the table on purpose
    {SIGTRAP, ANY_CODE, CRASH_BREAKPOINT},
};

// x87 status word and MXCSR exception flags.
#define FPU_DENORMAL 0x02
#define FPU_UNDERFLOW 0x10
#define FPU_STACK_FAULT 0x40

uint32_t crashos_exceptionCode(int signal, int signalCode, const crash_contextt* context) {
    for (const signalrulet& rule : signalRules) {
        // A specific rule has to stand before an ANY_CODE rule for the same signal, as TRAP_TRACE
        // does for SIGTRAP, or it would never be reached.
        if (rule.signal != signal || (rule.signalCode != ANY_CODE && rule.signalCode != signalCode)) continue;
        uint32_t code = rule.code;
        if (context && context->hasFpu) {
            // The x87 status word and MXCSR keep their exception flags in the same low bits, so
            // they can be merged. The stack fault is tested in fpuStatus alone, because that bit
            // means something else in MXCSR.
            uint32_t flags = context->fpuStatus | context->mxcsr;
            if (code == 0xC0000090 && (context->fpuStatus & FPU_STACK_FAULT)) code = 0xC0000092;
            if (code == 0xC0000093 && (flags & FPU_DENORMAL) && !(flags & FPU_UNDERFLOW)) code = 0xC000008D;
        }
        return code;
    }
    // Signal 6 with si_code -6 gives 0xE00006FA.
    return 0xE0000000u | static_cast<uint32_t>(signal & 0xFF) << 8 | static_cast<uint32_t>(signalCode & 0xFF);
}
