// Reading the routines of a linked 64-bit little-endian ELF program: program headers, section
// headers, the symbol table.
#pragma once

#include "tools/dbgembed/program.h"

// Reads file (its whole contents) into program; false with a message in error when it is not a
// well-formed 64-bit little-endian ELF program.
bool elf_readProgram(const std::vector<uint8_t>& file, exe_programt* program, std::string* error);
