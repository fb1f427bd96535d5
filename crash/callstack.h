// The estimated call stack: the faulting instruction, then every stack slot that holds a return
// address, that is a value pointing into executable memory right behind a call instruction, named
// by the program's routine (embedded symbol table) or by module and nearest exported function.
// Async-signal-safe: memory of the process is read only through crashos_readMemory.
#pragma once

#include "crash/context.h"
#include "crash/modules.h"
#include "crash/registry.h"

#include <cstdint>

#define CALLSTACK_LINES 100    // the walk stops after this many lines
#define CALLSTACK_CALL_BYTES 9 // longest call form checked: REX, FF, ModRM, SIB, 32-bit displacement

// Writes the walk's lines to either sink (or both), starting at the context's RIP and RSP.
void ReportCrashCallStack(reportlistt* list, reportlistt* file, const crash_contextt* context);

// Whether the count bytes that end at end (end[-1] is the byte just before the candidate return
// address) end with a call instruction.
int IsValidCall(const uint8_t* end, int count);

// Whether memory with these protection bits (CRASHOS_*) may hold code.
int IsExecutableProtection(int protection);

// The walk over given sources: the system's memory map of the process unless useMap is 0 (as where
// the system will not tell), and the module list (ReportCrashCallStack passes 1 and crashos_modules).
// Without either, one note line replaces the stack.
void crash_walkCallStack(reportlistt* list, reportlistt* file, const crash_contextt* context, int useMap,
                         const crashos_modulet* modules, int moduleCount);

// Which memory may hold code, for the walk's plausibility check: the system's memory map of the
// process (unless useMap is 0) or, when the system will not tell (a sandbox without /proc), the
// loaded segments of the modules. Returns where they came from; the walk loads them once.
#define CRASH_REGIONS_NONE 0
#define CRASH_REGIONS_MAP 1
#define CRASH_REGIONS_MODULES 2
int crash_loadRegions(int useMap, const crashos_modulet* modules, int moduleCount);
// The protection (CRASHOS_* bits) of the loaded region holding address; -1 when none holds it.
int crash_regionProtection(uintptr_t address);
