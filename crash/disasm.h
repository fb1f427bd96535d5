// Switching the crash reporter on and off for the whole process.
#pragma once

// Registers the calling thread as "Main thread".
void disasm_init();
// Deregisters the calling thread.
void disasm_free();
