// Reading the program's own memory without risking a fault: every byte the crash reporter takes
// from a place that may be unmapped (code around a fault, stack slots, loader records, ELF tables)
// goes through here. Async-signal-safe: system calls only, no locks, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies size bytes from address into out; 1 when every byte could be read, else 0 (out may then
// hold a part of the bytes).
int crash_readMemory(void* out, uintptr_t address, size_t size);

// Reads size bytes in pieces of piece bytes: a piece that cannot be read is filled with zeros.
void crash_readPieces(uint8_t* out, uintptr_t address, size_t size, size_t piece);

// Reads one zero-terminated text of at most size - 1 bytes (cut there); 0 when its first byte
// cannot be read.
int crash_readText(char* out, size_t size, uintptr_t address);
