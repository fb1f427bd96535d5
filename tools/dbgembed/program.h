// A linked program as the symbol-table build step sees it: its routines (demangled and shortened
// to "Class::member"), its code sections and the reserved symbol-table block. Read from a 64-bit
// ELF program (elf_symbols.h) or a 64-bit Windows PE program with its COFF symbol table
// (pe_symbols.h), whichever the file is.
//
// Every offset and count read from the file is checked; a file that is neither well formed gives
// an error text instead of a result.
#pragma once

#include "crash/dbg_write.h"

#include <cstdint>
#include <string>
#include <vector>

struct exe_programt {
    uint64_t linkBase = 0;                   // address of the file header when loaded unrelocated
    std::vector<dbg_routinedeft> routines;   // addresses relative to linkBase
    std::vector<dbg_segmentdeft> segments;   // code sections holding routines, relative to linkBase
    std::vector<uint64_t> segmentOffsets;    // where each of them lies in the file
    uint32_t end = 0;                        // end of the last routine, relative
    bool hasBlock = false;                   // the reserved block's section exists
    uint64_t blockOffset = 0, blockSize = 0; // its place in the file
};

// Reads file (its whole contents) into program, as ELF or PE by its first bytes; false with a
// message in error (naming what is wrong, not the file) when it cannot.
bool exe_readProgram(const std::vector<uint8_t>& file, exe_programt* program, std::string* error);

// The table block of an executable built as exe_readProgram describes, ready to be written at
// blockOffset: the reserved block's header followed by the table. False with a message when the
// table does not fit the reserved block.
bool exe_makeBlock(const exe_programt& program, std::vector<uint8_t>* block, std::string* error);

// Reads a whole file; false when it cannot be read.
bool exe_loadFile(const std::string& path, std::vector<uint8_t>* data);

// For the readers: a symbol's displayed name ("_ZN2ns4List3addEi" → "ns::List::add"; a C name as
// it is), and the routine list put in address order without repeats.
std::string exe_displayName(const char* symbol);
void exe_sortRoutines(exe_programt* program);
