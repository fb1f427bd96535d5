// The estimated call stack: the faulting instruction, then every stack slot that holds a return
// address, that is a value pointing into executable memory right behind a call instruction, named
// by the program's routine (embedded symbol table) or by module and nearest exported function.
// Async-signal-safe: memory of the process is read only through crash_readMemory.
#pragma once

#include "crash/context.h"
#include "crash/registry.h"

#include <cstdint>

#define CALLSTACK_LINES 100    // the walk stops after this many lines
#define CALLSTACK_CALL_BYTES 9 // longest call form checked: REX, FF, ModRM, SIB, 32-bit displacement

// Writes the walk's lines to either sink (or both), starting at the context's RIP and RSP.
void ReportCrashCallStack(reportlistt* list, reportlistt* file, const crash_contextt* context);

// Whether the count bytes that end at end (end[-1] is the byte just before the candidate return
// address) end with a call instruction.
int IsValidCall(const uint8_t* end, int count);

// Whether memory with these PROT_* bits may hold code.
int IsExecutableProtection(int protection);

// The protection (PROT_* bits) of the mapping holding address, from /proc/self/maps; -1 when the
// address is not mapped or the map cannot be read. crash_loadRegions reads the map once per walk.
void crash_loadRegions();
int crash_regionProtection(uintptr_t address);
