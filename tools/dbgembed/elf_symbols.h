// Reading the routines of a linked 64-bit ELF program: its function symbols (demangled and
// shortened to "Class::member"), its code sections and the reserved symbol-table block.
//
// Every offset and count read from the file is checked; a file that is not a well-formed 64-bit
// little-endian ELF file gives an error text instead of a result.
#pragma once

#include "crash/dbg_write.h"

#include <cstdint>
#include <string>
#include <vector>

struct elf_programt {
    uint64_t linkBase = 0;                   // address of the ELF header when loaded unrelocated
    std::vector<dbg_routinedeft> routines;   // addresses relative to linkBase
    std::vector<dbg_segmentdeft> segments;   // code sections holding routines, relative to linkBase
    std::vector<uint64_t> segmentOffsets;    // where each of them lies in the file
    uint32_t end = 0;                        // end of the last routine, relative
    bool hasBlock = false;                   // the reserved block's section exists
    uint64_t blockOffset = 0, blockSize = 0; // its place in the file
};

// Reads file (its whole contents) into program; false with a message in error (naming what is
// wrong, not the file) when it cannot.
bool elf_readProgram(const std::vector<uint8_t>& file, elf_programt* program, std::string* error);

// The table block of an executable built as elf_readProgram describes, ready to be written at
// blockOffset: the reserved block's header followed by the table. False with a message when the
// table does not fit the reserved block.
bool elf_makeBlock(const elf_programt& program, std::vector<uint8_t>* block, std::string* error);

// Reads a whole file; false when it cannot be read.
bool elf_loadFile(const std::string& path, std::vector<uint8_t>* data);
