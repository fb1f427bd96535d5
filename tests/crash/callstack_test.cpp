// The pieces of the crash report that can be checked in-process: safe memory reads, the call
// checks of the stack walk, the crash reasons, the module list and the export lookup.
#include "crash/callstack.h"
#include "crash/modules.h"
#include "crash/reason.h"
#include "platform/linux/crash_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(CrashMemory, ReadsWhatIsMappedAndZeroFillsWhatIsNot) {
    auto* pages = static_cast<uint8_t*>(
        mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    std::memset(pages, 0xAB, 4096);
    munmap(pages + 4096, 4096);
    auto base = reinterpret_cast<uintptr_t>(pages);

    uint8_t out[64];
    EXPECT_EQ(crashos_readMemory(out, base + 4096 - 64, 64), 1);
    EXPECT_EQ(crashos_readMemory(out, base + 4096 - 32, 64), 0); // runs into the unmapped page
    EXPECT_EQ(crashos_readMemory(out, 16, 8), 0);

    std::memset(out, 0x55, sizeof out);
    crashos_readPieces(out, base + 4096 - 32, 64, 32);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), std::vector<uint8_t>(32, 0xAB));
    EXPECT_EQ(std::vector<uint8_t>(out + 32, out + 64), std::vector<uint8_t>(32, 0));

    // A text that ends right at the unmapped page is read whole; one that runs into it is cut.
    std::memcpy(pages + 4096 - 6, "tail!", 6);
    char text[32];
    EXPECT_EQ(crashos_readText(text, sizeof text, base + 4096 - 6), 1);
    EXPECT_STREQ(text, "tail!");
    pages[4095] = 'x';
    EXPECT_EQ(crashos_readText(text, sizeof text, base + 4096 - 6), 1);
    EXPECT_STREQ(text, "tail!x");
    EXPECT_EQ(crashos_readText(text, sizeof text, 16), 0);
    munmap(pages, 4096);
}

struct callcaset {
    std::vector<uint8_t> bytes; // the bytes just before a candidate return address
    int count;                  // how many of them could be read
    int isCall;
};

TEST(CrashCallStack, IsValidCallKnowsTheCallForms) {
    const callcaset cases[] = {
        {{0xE8, 1, 2, 3, 4}, 5, 1},                         // call rel32
        {{0xE8, 1, 2, 3, 4}, 4, 0},                         // ... but its first byte was unreadable
        {{0xFF, 0x15, 1, 2, 3, 4}, 6, 1},                   // call [rip+disp32]
        {{0xFF, 0x14, 0x24}, 3, 1},                         // call [rsp]
        {{0xFF, 0xD0}, 2, 1},                               // call rax
        {{0xFF, 0x50, 0x08}, 3, 1},                         // call [rax+8]
        {{0xFF, 0x90, 0, 1, 0, 0}, 6, 0},                   // one displacement byte short
        {{0xFF, 0x90, 0, 1, 0, 0, 0}, 7, 1},                // call [rax+0x100]
        {{0x41, 0xFF, 0xD3}, 3, 1},                         // call r11
        {{0xFF, 0x54, 0x24, 0x08}, 4, 1},                   // call [rsp+8]
        {{0x41, 0xFF, 0x54, 0x24, 0x08}, 5, 1},             // call [r12+8]
        {{0x41, 0xFF, 0x94, 0x24, 0, 1, 0, 0}, 8, 1},       // call [r12+0x100]
        {{0x41, 0xFF, 0xE3}, 3, 0},                         // jmp r11
        {{0x48, 0x89, 0xC3}, 3, 0},                         // mov rbx, rax
        {{0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}, 7, 0}, // nops
    };
    for (const callcaset& c : cases) {
        std::vector<uint8_t> bytes(16, 0x90);
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.end() - c.bytes.size());
        EXPECT_EQ(IsValidCall(bytes.data() + bytes.size(), c.count), c.isCall)
            << "bytes " << ::testing::PrintToString(c.bytes) << " count " << c.count;
    }
}

// Where the process map cannot be read (a sandbox without /proc), the loaded modules' segments
// still tell code from data; with neither, nothing is taken for code.
TEST(CrashCallStack, ExecutableRegionsComeFromTheMapElseTheModules) {
    const crashos_modulet* modules = nullptr;
    int moduleCount = crashos_modules(&modules);
    static int data;
    struct {
        int useMap; // 0: as where the system will not tell
        int moduleCount;
        int source;
    } cases[] = {
        {1, moduleCount, CRASH_REGIONS_MAP},
        {0, moduleCount, CRASH_REGIONS_MODULES},
        {0, 0, CRASH_REGIONS_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.useMap ? "map" : "no map") + " with " + std::to_string(c.moduleCount) +
                     " modules");
        ASSERT_EQ(crash_loadRegions(c.useMap, modules, c.moduleCount), c.source);
        int code = crash_regionProtection(reinterpret_cast<uintptr_t>(&IsValidCall));
        int libraryCode = crash_regionProtection(reinterpret_cast<uintptr_t>(&getpid));
        int protection = crash_regionProtection(reinterpret_cast<uintptr_t>(&data));
        if (c.source == CRASH_REGIONS_NONE) {
            EXPECT_EQ(code, -1);
            EXPECT_EQ(libraryCode, -1);
        } else {
            EXPECT_TRUE(code >= 0 && IsExecutableProtection(code));
            EXPECT_TRUE(libraryCode >= 0 && IsExecutableProtection(libraryCode));
            EXPECT_TRUE(protection >= 0 && !IsExecutableProtection(protection));
        }
        EXPECT_EQ(crash_regionProtection(16), -1);
    }
}

[[gnu::noinline]] uintptr_t returnAddress() {
    return reinterpret_cast<uintptr_t>(__builtin_return_address(0));
}

// The walk over a made-up stack: the faulting address, a data pointer, a return address, and an
// unmapped page behind them, where the walk ends.
TEST(CrashCallStack, WalksWithTheMapOrTheModulesAndSaysSoWithNeither) {
    const crashos_modulet* modules = nullptr;
    int moduleCount = crashos_modules(&modules);
    auto* pages = static_cast<uint8_t*>(
        mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    munmap(pages + 4096, 4096);
    static int data;
    uintptr_t caller = returnAddress();
    auto* slots = reinterpret_cast<uintptr_t*>(pages + 4096 - 2 * sizeof(uintptr_t));
    slots[0] = reinterpret_cast<uintptr_t>(&data);
    slots[1] = caller;
    crash_contextt context{};
    context.rip = reinterpret_cast<uintptr_t>(&IsValidCall) + 4;
    context.rsp = reinterpret_cast<uintptr_t>(slots);

    struct {
        int useMap;
        int moduleCount;
        std::vector<uintptr_t> named; // the addresses of the lines, in order; none: the note alone
    } cases[] = {
        {1, moduleCount, {context.rip, caller}},
        {0, moduleCount, {context.rip, caller}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.useMap ? "map" : "no map") + " with " + std::to_string(c.moduleCount) +
                     " modules");
        static char text[16384];
        reportlistt list;
        reportlist_init(&list, text, sizeof text);
        crash_walkCallStack(&list, nullptr, &context, c.useMap, modules, c.moduleCount);
        std::vector<std::string> lines = reportlist_lines(&list);
        if (c.named.empty()) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("call stack unavailable: ", 0), 0u) << lines[0];
            continue;
        }
        ASSERT_EQ(lines.size(), c.named.size());
        for (size_t i = 0; i < lines.size(); i++) {
            char at[32];
            std::snprintf(at, sizeof at, "%08lx: ", static_cast<unsigned long>(c.named[i]));
            EXPECT_EQ(lines[i].rfind(at, 0), 0u) << lines[i];
        }
    }
    munmap(pages, 4096);
}

struct reasoncaset {
    int signal, signalCode;
    uint16_t fpuStatus;
    int access;
    uintptr_t address;
    const char* text;
};

TEST(CrashReason, SignalsMapOntoTheReasonTable) {
    const reasoncaset cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 1, 0x10, "Crash reason: Access Violation writing address 00000010"},
        {SIGSEGV, SEGV_ACCERR, 0, 0, 0x7f0012345678,
         "Crash reason: Access Violation reading address 7f0012345678"},
        {SIGSEGV, SI_KERNEL, 0, -1, 0, "Crash reason: Access Violation"},
        {SIGBUS, BUS_ADRERR, 0, 0, 0x1000, "Crash reason: Access Violation reading address 00001000"},
        {SIGBUS, BUS_ADRALN, 0, -1, 0, "Crash reason: unknown exception 0x80000002"},
        {SIGFPE, FPE_INTDIV, 0, -1, 0, "Crash reason: Integer Divide-by-Zero"},
        {SIGFPE, FPE_INTOVF, 0, -1, 0, "Crash reason: Integer Overflow"},
        {SIGFPE, FPE_FLTDIV, 0, -1, 0, "Crash reason: FP Divide-by-Zero"},
        {SIGFPE, FPE_FLTINV, 0x01, -1, 0, "Crash reason: FP Invalid Operation"},
        {SIGFPE, FPE_FLTINV, 0x41, -1, 0, "Crash reason: FP Stack Check"},
        {SIGFPE, FPE_FLTUND, 0x10, -1, 0, "Crash reason: FP Underflow"},
        {SIGFPE, FPE_FLTUND, 0x02, -1, 0, "Crash reason: FP Denormal Operand"},
        {SIGFPE, FPE_FLTRES, 0, -1, 0, "Crash reason: FP Inexact Result"},
        {SIGFPE, FPE_FLTOVF, 0, -1, 0, "Crash reason: FP Overflow"},
        {SIGILL, ILL_ILLOPN, 0, -1, 0, "Crash reason: Illegal instruction"},
        {SIGILL, ILL_PRVOPC, 0, -1, 0, "Crash reason: Privileged Instruction"},
        {SIGTRAP, SI_KERNEL, 0, -1, 0, "Crash reason: Breakpoint"},
        {SIGTRAP, TRAP_TRACE, 0, -1, 0, "Crash reason: unknown exception 0x80000004"},
        {SIGABRT, SI_TKILL, 0, -1, 0, "Crash reason: unknown exception 0xe00006fa"},
    };
    for (const reasoncaset& c : cases) {
        crash_contextt context{};
        context.hasFpu = 1;
        context.fpuStatus = c.fpuStatus;
        context.access = c.access;
        context.dataAddress = c.address;
        context.exceptionCode = crashos_exceptionCode(c.signal, c.signalCode, &context);
        char text[256];
        crash_reasonText(text, sizeof text, &context);
        EXPECT_STREQ(text, c.text) << "signal " << c.signal << " code " << c.signalCode;
    }
    crash_contextt exception{};
    exception.exceptionCode = CRASH_CPP_EXCEPTION;
    std::strcpy(exception.typeName, "std::bad_alloc");
    char text[256];
    crash_reasonText(text, sizeof text, &exception);
    EXPECT_STREQ(text, "Crash reason: Unhandled C++ Exception (std::bad_alloc)");
}

TEST(CrashModules, ListsTheProgramAndItsLibrariesAndFindsExports) {
    const crashos_modulet* modules = nullptr;
    int count = crashos_modules(&modules);
    ASSERT_GT(count, 2);
    EXPECT_STREQ(modules[0].name, "crash_callstack_tests");
    auto* self = crash_findModule(modules, count, reinterpret_cast<uintptr_t>(&IsValidCall));
    EXPECT_EQ(self, &modules[0]);

    // A few bytes into an exported libc function: the export is found with its offset.
    void* function = dlsym(RTLD_DEFAULT, "getpid");
    ASSERT_NE(function, nullptr);
    auto address = reinterpret_cast<uintptr_t>(function) + 3;
    const crashos_modulet* libc = crash_findModule(modules, count, address);
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(std::string(libc->name).rfind("libc.so", 0), 0u) << libc->name;
    char name[128];
    uintptr_t offset = 0;
    ASSERT_EQ(crashos_findExport(libc, address, name, sizeof name, &offset), 1);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, name), function) << name;
    EXPECT_EQ(libc->base + offset, reinterpret_cast<uintptr_t>(function));

    // Below the module's first export there is nothing to name.
    EXPECT_EQ(crashos_findExport(libc, libc->base, name, sizeof name, &offset), 0);
}

} // namespace
