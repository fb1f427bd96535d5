/*
 * Switches crash handling and the main thread's registration on together and off together.
 */
#include "crash/disasm.h"

#include "crash/capture.h"
#include "crash/registry.h"
#include "crash/symbols.h"

void disasm_init() {
    InitDBG();
    crash_install();
    InitThreadData("Main thread");
}

void disasm_free() {
    crash_uninstall();
    DeinitThreadData();
}
