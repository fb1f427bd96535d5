/*
 * Turns an exception code into the "Crash reason:" text. crash_reasonText looks the code up in
 * crashReasons and adds what the context knows: the type name for a C++ exception, the kind of
 * access and the address for an access violation, or the bare code when the table has no entry.
 */
#include "crash/reason.h"

#include "core/wformat.h"

// The entry with code 0 ends the table for reasonOf, so new entries go before it.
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
        // Here access is 0 for reading and positive for writing; a negative value takes the plain
        // text below.
        char address[CRASH_ADDRESS_SIZE];
        wformatf(out, size, "Crash reason: %s %s address %s", text, context->access ? "writing" : "reading",
                 crash_formatAddress(address, context->dataAddress));
    } else {
        wformatf(out, size, "Crash reason: %s", text);
    }
}
