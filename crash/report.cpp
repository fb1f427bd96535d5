/*
 * Assembles the whole crash report as text lines in static storage, starting from the captured
 * processor context. crash_buildReport first empties the lists, then adds the header, disassembly,
 * system line, registers, reason, threads and call stack; this call order is the order of the
 * lines in the file list. Parts shown in the dialog go to a list of their own as well, while the
 * file list collects text for every section.
 */
#include "crash/report.h"

#include "core/wformat.h"
#include "crash/callstack.h"
#include "crash/disasm_view.h"
#include "crash/reason.h"
#include "crash/symbols.h"

#include <cstdarg>
#include <cstring>
#include <new>

// Splits a value into two 32-bit halves for the %08lx pairs: 0x00007FF612345678 gives 00007ff6 and
// 12345678. The widening cast comes first because shifting a 32-bit value by 32 would be
// undefined.
#define HI(value) static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32)
#define LO(value) static_cast<uint32_t>(value)

struct threadlinest {
    reportlistt* file;
};

// The record is a copy, but its name still points into the program's memory, which the fault may
// have damaged. The text is therefore fetched through crashos_readText, and a null or unreadable
// name becomes "unknown".
static void threadLine(const ThreadData* thread, void* data) {
    char name[64];
    if (!thread->name || !crashos_readText(name, sizeof name, reinterpret_cast<uintptr_t>(thread->name)))
        std::strcpy(name, "unknown");
    Report(static_cast<threadlinest*>(data)->file, nullptr, "Thread %08lx (%s)", thread->threadId, name);
}

void ReportCrashData(reportlistt* list, char* reason, size_t reasonSize, reportlistt* file,
                     const crash_contextt* c) {
    ReportBoth(list, file, "RAX = %08lx%08lx", HI(c->rax), LO(c->rax));
    ReportBoth(list, file, "RBX = %08lx%08lx", HI(c->rbx), LO(c->rbx));
    ReportBoth(list, file, "RCX = %08lx%08lx", HI(c->rcx), LO(c->rcx));
    ReportBoth(list, file, "RDX = %08lx%08lx", HI(c->rdx), LO(c->rdx));
    ReportBoth(list, file, "RBP = %08lx%08lx", HI(c->rbp), LO(c->rbp));
    const uint64_t extra[8] = {c->r8, c->r9, c->r10, c->r11, c->r12, c->r13, c->r14, c->r15};
    for (int i = 0; i < 8; i++)
        ReportBoth(list, file, "R%d%s = %08lx%08lx", 8 + i, i < 2 ? " " : "", HI(extra[i]), LO(extra[i]));
    ReportBoth(list, file, "DS:RSI = %04x:%08lx%08lx", c->ds, HI(c->rsi), LO(c->rsi));
    ReportBoth(list, file, "ES:RDI = %04x:%08lx%08lx", c->es, HI(c->rdi), LO(c->rdi));
    ReportBoth(list, file, "SS:RSP = %04x:%08lx%08lx", c->ss, HI(c->rsp), LO(c->rsp));
    ReportBoth(list, file, "CS:RIP = %04x:%08lx%08lx", c->cs, HI(c->rip), LO(c->rip));
    ReportBoth(list, file, "FS = %04x", c->fs);
    ReportBoth(list, file, "GS = %04x", c->gs);
    ReportBoth(list, file, "EFLAGS = %08lx", LO(c->rflags));
    // The last bits of the status word's TOP field select the rotation below. With TOP 6, MM0 is
    // found at slot (0 - 6 + 8) & 7 = 2; adding 8 keeps the index from going negative. Only the
    // first 8 bytes of a slot are the MMX value.
    ReportBoth(list, file, "");
    // MMi is physical register i, which the save area keeps at stack slot (i - TOP) mod 8.
    int top = (c->fpuStatus >> 11) & 7;
    for (int i = 0; i < 8; i++) {
        uint64_t mantissa;
        std::memcpy(&mantissa, c->st[(i - top + 8) & 7], 8);
        ReportBoth(list, file, "MM%c = %08lx%08lx", '0' + i, HI(mantissa), LO(mantissa));
    }
    char text[REPORT_LINE_SIZE];
    crash_reasonText(text, sizeof text, c);
    // The text is passed as an argument and not as the format, so a percent sign in it is copied
    // unchanged.
    if (reason) wformatf(reason, reasonSize, "%s", text);
    Report(file, nullptr, "%s", text);
    Report(file, nullptr, "");
    if (file) {
        threadlinest lines{file};
        // The walk goes ahead even if the lock could not be taken; it reads through
        // crashos_readMemory and is capped, so it still ends.
        registry_crashFreeze();
        registry_crashWalk(threadLine, &lines);
    }
    Report(file, nullptr, "");
}

// Backing storage for the four lists, which hold pointers into it: the text stays valid after
// crash_buildReport returns, and the next build overwrites it.
static char disassemblyText[48 * 1024];
static char registersText[8 * 1024];
static char callStackText[32 * 1024];
static char fileText[192 * 1024];
static uint8_t codeWindow[CRASH_CODE_WINDOW + CRASH_CODE_SLACK];

static void reportDisassembly(crash_reportt* report, const crash_contextt* context) {
    std::memset(codeWindow, 0, sizeof codeWindow);
    // Rounds down to 32 bytes and steps back 128, so the fault lies 128 to 159 bytes into the
    // window: 0x401234 rounds to 0x401220 and the window starts at 0x4011A0. Near address zero, as
    // after a call through a null pointer, the start is held at 0 instead of wrapping around.
    uintptr_t rounded = context->faultAddress & ~static_cast<uintptr_t>(31);
    uintptr_t start = rounded > 128 ? rounded - 128 : 0;
    crashos_readPieces(codeWindow, start, CRASH_CODE_WINDOW, 32);
    static CodeDisassemblyWindow* view;
    alignas(CodeDisassemblyWindow) static unsigned char viewStorage[sizeof(CodeDisassemblyWindow)];
    // Built in static storage so that the handler needs no heap. The third argument is the
    // distance from the real code to its copy: added to start, it gives the address of codeWindow.
    view = new (viewStorage)
        CodeDisassemblyWindow(codeWindow, CRASH_CODE_WINDOW,
                              reinterpret_cast<intptr_t>(codeWindow) - static_cast<intptr_t>(start), start);
    view->faultAddress = context->faultAddress;
    report->faultLine = -1;
    static char text[DISASM_TEXT_SIZE + DBG_NAME_SIZE];
    for (int n = 0; n < view->lineCount; n++) {
        view->lineText(n, text);
        Report(&report->disassembly, nullptr, "%s", text);
        // Stays -1 when no decoded line begins exactly at the fault address; if several do, the
        // last one wins.
        if (view->lineAddress(n) == context->faultAddress) report->faultLine = n;
    }
    // The cookie returned by one call is passed to the next, and 0 ends the loop before any text
    // is reported.
    for (int cookie = 0; (cookie = view->getInstruction(text, cookie));)
        Report(&report->file, nullptr, "%s", text);
}

static void reportSystem(reportlistt* file) {
    char line[512];
    if (crashos_systemLine(line, sizeof line)) Report(file, nullptr, "%s", line);
}

void crash_buildReport(crash_reportt* report, const crash_contextt* context) {
    // Must precede the first Report, since appendLine relies on used and capacity being set.
    reportlist_init(&report->disassembly, disassemblyText, sizeof disassemblyText);
    reportlist_init(&report->registers, registersText, sizeof registersText);
    reportlist_init(&report->callStack, callStackText, sizeof callStackText);
    reportlist_init(&report->file, fileText, sizeof fileText);
    crashos_reportFolders(report->folders);

    reportlistt* file = &report->file;
    Report(file, nullptr, "Trapbox crash report -- build %d", DBG_BUILD_NUMBER);
    Report(file, nullptr, "--------------------------------------");
    Report(file, nullptr, "");
    Report(file, nullptr, "Disassembly:");
    reportDisassembly(report, context);
    Report(file, nullptr, "");
    reportSystem(file);
    Report(file, nullptr, "");
    ReportCrashData(&report->registers, report->reason, sizeof report->reason, file, context);
    Report(file, nullptr, "");
    ReportCrashCallStack(&report->callStack, file, context);
    Report(file, nullptr, "");
    Report(file, nullptr, "-- End of report");
}
