// Reading the routines of a linked 64-bit Windows program (PE32+): the section table, the image
// base, and the COFF symbol table with its string table that the GNU linker leaves in the file.
#pragma once

#include "tools/dbgembed/program.h"

// Reads file (its whole contents) into program; false with a message in error when it is not a
// well-formed x86-64 PE program with a symbol table.
bool pe_readProgram(const std::vector<uint8_t>& file, exe_programt* program, std::string* error);
