#include "crash/reason.h"

#include "core/wformat.h"

const crash_reasont crashReasons[] = {
    {CRASH_ACCESS_VIOLATION, "Access Violation"},
    {CRASH_BREAKPOINT, "Breakpoint"},
    {0xC000008D, "FP Denormal Operand"},
    {0xC000008E, "FP Divide-by-Zero"},
    {0xC000008F, "FP Inexact Result"},
    {0xC0000090, "FP Invalid Operation"},
    {0xC0000091, "FP Overflow"},
    {0xC0000092, "FP Stack Check"},
    {0xC0000093, "FP Underflow"},
    {0xC0000094, "Integer Divide-by-Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC000001D, "Illegal instruction"},
    {0xC0000008, "Invalid handle"},
    {CRASH_CPP_EXCEPTION, "Unhandled C++ Exception"},
    {0, nullptr},
};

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

uint32_t crash_exceptionCode(int signal, int signalCode, const crash_contextt* context) {
    for (const signalrulet& rule : signalRules) {
        if (rule.signal != signal || (rule.signalCode != ANY_CODE && rule.signalCode != signalCode)) continue;
        uint32_t code = rule.code;
        if (context && context->hasFpu) {
            uint32_t flags = context->fpuStatus | context->mxcsr;
            if (code == 0xC0000090 && (context->fpuStatus & FPU_STACK_FAULT)) code = 0xC0000092;
            if (code == 0xC0000093 && (flags & FPU_DENORMAL) && !(flags & FPU_UNDERFLOW)) code = 0xC000008D;
        }
        return code;
    }
    return 0xE0000000u | static_cast<uint32_t>(signal & 0xFF) << 8 | static_cast<uint32_t>(signalCode & 0xFF);
}

static const char* reasonOf(uint32_t code) {
    for (const crash_reasont* reason = crashReasons; reason->code; reason++)
        if (reason->code == code) return reason->text;
    return nullptr;
}

void crash_reasonText(char* out, size_t size, const crash_contextt* context) {
    const char* text = reasonOf(context->exceptionCode);
    if (!text) {
        wformatf(out, size, "Crash reason: unknown exception 0x%08lx", context->exceptionCode);
    } else if (context->exceptionCode == CRASH_CPP_EXCEPTION) {
        wformatf(out, size, "Crash reason: %s (%s)", text,
                 context->typeName[0] ? context->typeName : "unknown type");
    } else if (context->exceptionCode == CRASH_ACCESS_VIOLATION && context->access >= 0) {
        char address[CRASH_ADDRESS_SIZE];
        wformatf(out, size, "Crash reason: %s %s address %s", text, context->access ? "writing" : "reading",
                 crash_formatAddress(address, context->dataAddress));
    } else {
        wformatf(out, size, "Crash reason: %s", text);
    }
}
