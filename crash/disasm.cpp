#include "crash/disasm.h"

#include "crash/registry.h"

void disasm_init() {
    InitThreadData("Main thread");
}

void disasm_free() {
    DeinitThreadData();
}
