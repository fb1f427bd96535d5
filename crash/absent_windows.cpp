// The crash reporter's entry points in a Windows build, which has no reporter yet: nothing is
// caught, and a fault ends the program as Windows ends any program.
#include "crash/disasm.h"
#include "crash/registry.h"

void disasm_init() {}

void disasm_free() {}

void disasm_addThread(const char*) {}

void disasm_removeThread() {}
