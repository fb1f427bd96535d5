#include "crash/callstack.h"

#include "core/wformat.h"
#include "crash/modules.h"
#include "crash/symbols.h"

#include <cstdarg>
#include <cstring>

#define LO(value) static_cast<uint32_t>(value)

int IsValidCall(const uint8_t* end, int n) {
    auto b = [end](int k) { return end[-k]; };
    // The 32-bit forms: direct call, and FF /2 through a SIB, an absolute (64-bit: RIP-relative)
    // address, a register's memory or a register, a register plus 8- or 32-bit displacement.
    if (n >= 5 && b(5) == 0xE8) return 1;
    if (n >= 3 && b(3) == 0xFF && b(2) == 0x14) return 1;
    if (n >= 6 && b(6) == 0xFF && b(5) == 0x15) return 1;
    if (n >= 2 && b(2) == 0xFF && (b(1) < 0x40 || (b(1) & 0xF8) == 0xD0)) return 1;
    if (n >= 3 && b(3) == 0xFF && (b(2) & 0xF8) == 0x50) return 1;
    if (n >= 7 && b(7) == 0xFF && (b(6) & 0xF8) == 0x90) return 1;
    // x86-64: FF /2 with a SIB byte and a displacement (call [rsp+8], call [rax+rcx*8+0x100]), and
    // every FF /2 form behind a REX prefix (call r11, call [r12+8]).
    if (n >= 4 && b(4) == 0xFF && b(3) == 0x54) return 1;
    if (n >= 7 && b(7) == 0xFF && b(6) == 0x94) return 1;
    for (int k = 3; k <= n && k <= CALLSTACK_CALL_BYTES; k++) {
        if ((b(k) & 0xF0) != 0x40 || b(k - 1) != 0xFF) continue;
        uint8_t modrm = b(k - 2);
        if (((modrm >> 3) & 7) != 2) continue;
        int mod = modrm >> 6, rm = modrm & 7, length = 3; // REX, FF, ModRM
        if (mod != 3 && rm == 4) length++;                // SIB
        if (mod == 1) length += 1;
        if (mod == 2 || (mod == 0 && rm == 5)) length += 4;
        if (length == k) return 1;
    }
    return 0;
}

int IsExecutableProtection(int protection) {
    return (protection & CRASHOS_EXEC) != 0;
}

#define REGIONS_MAX 8192
static crashos_regiont regions[REGIONS_MAX];
static int regionCount;

int crash_loadRegions(int useMap, const crashos_modulet* modules, int moduleCount) {
    regionCount = useMap ? crashos_memoryRegions(regions, REGIONS_MAX) : 0;
    if (regionCount > 0) return CRASH_REGIONS_MAP;
    // The loaded modules' segments cover the code of the program and its libraries; code made at
    // run time (a driver's compiled shaders) is not among them.
    for (int i = 0; i < moduleCount && regionCount < REGIONS_MAX; i++) {
        crashos_regiont segments[CRASHOS_SEGMENTS_MAX];
        int n = crashos_moduleSegments(&modules[i], segments, CRASHOS_SEGMENTS_MAX);
        for (int k = 0; k < n && regionCount < REGIONS_MAX; k++) regions[regionCount++] = segments[k];
    }
    return regionCount > 0 ? CRASH_REGIONS_MODULES : CRASH_REGIONS_NONE;
}

int crash_regionProtection(uintptr_t address) {
    for (int i = 0; i < regionCount; i++)
        if (regions[i].start <= address && address < regions[i].end) return regions[i].protection;
    return -1;
}

// Writes the line for one plausible address; 1 when a line was written.
static int nameAddress(reportlistt* list, reportlistt* file, uintptr_t candidate,
                       const crashos_modulet* modules, int moduleCount, int useTable) {
    char at[CRASH_ADDRESS_SIZE], base[CRASH_ADDRESS_SIZE];
    crash_formatAddress(at, candidate);
    if (useTable && dbg_inSegment(candidate)) {
        static dbg_routinet routine;
        if (!dbg_findRoutine(candidate, &routine)) return 0;
        ReportBoth(list, file, "%s: %s%s%s%s", at, routine.className, routine.separator, routine.tilde,
                   routine.member);
        return 1;
    }
    const crashos_modulet* module = crash_findModule(modules, moduleCount, candidate);
    if (!module) {
        ReportBoth(list, file, "%s: %s", at, at);
        return 1;
    }
    char name[128];
    uintptr_t exportOffset = 0;
    crash_formatAddress(base, module->base);
    if (crashos_findExport(module, candidate, name, sizeof name, &exportOffset)) {
        ReportBoth(list, file, "%s: %s!%s [%s+%lx+%lx]", at, module->name, name, base, LO(exportOffset),
                   LO(candidate - module->base - exportOffset));
    } else {
        ReportBoth(list, file, "%s: %s!%08lx", at, module->name, LO(candidate - module->base));
    }
    return 1;
}

void ReportCrashCallStack(reportlistt* list, reportlistt* file, const crash_contextt* context) {
    const crashos_modulet* modules = nullptr;
    int moduleCount = crashos_modules(&modules);
    crash_walkCallStack(list, file, context, 1, modules, moduleCount);
}

void crash_walkCallStack(reportlistt* list, reportlistt* file, const crash_contextt* context, int useMap,
                         const crashos_modulet* modules, int moduleCount) {
    int build = dbg_tableBuild();
    // A table from another build would give wrong names; with no table at all, the modules still
    // name every frame.
    if (build != 0 && build != DBG_BUILD_NUMBER) {
        ReportBoth(
            list, file,
            "Incorrect DBEBUG.DBG file (build %d) for this version of Trapbox -- call stack unavailable.",
            build);
        return;
    }
    if (crash_loadRegions(useMap, modules, moduleCount) == CRASH_REGIONS_NONE) {
        ReportBoth(list, file,
                   "call stack unavailable: neither the process map nor the loaded modules can be read");
        return;
    }
    int linesLeft = CALLSTACK_LINES;
    uintptr_t candidate = context->rip;
    uintptr_t stack = context->rsp - 8;
    for (;;) {
        int protection = crash_regionProtection(candidate);
        int plausible = protection >= 0 && IsExecutableProtection(protection);
        if (plausible && candidate != context->rip) {
            uint8_t bytes[CALLSTACK_CALL_BYTES];
            int count = CALLSTACK_CALL_BYTES;
            while (count > 0 &&
                   !crashos_readMemory(bytes + CALLSTACK_CALL_BYTES - count, candidate - count, count))
                count--;
            plausible = IsValidCall(bytes + CALLSTACK_CALL_BYTES, count);
        }
        if (plausible && nameAddress(list, file, candidate, modules, moduleCount, build != 0)) linesLeft--;
        stack += 8;
        if (!linesLeft) break;
        if (!crashos_readMemory(&candidate, stack, sizeof candidate)) break;
    }
}
