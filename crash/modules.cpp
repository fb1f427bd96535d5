/*
 * Scans modules for an address, comparing offsets so base + size cannot overflow.
 */
#include "crash/modules.h"

const crashos_modulet* crash_findModule(const crashos_modulet* modules, int count, uintptr_t address) {
    for (int i = 0; i < count; i++)
        if (modules[i].base <= address && address - modules[i].base < modules[i].size) return &modules[i];
    return nullptr;
}
