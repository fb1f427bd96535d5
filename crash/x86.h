// The x86 instruction decoder: one machine instruction in, one line of text out, for the crash
// dialog's disassembly list and the report file.
//
// Table driven: one entry per opcode with its operands as small codes, group tables indexed by the
// ModRM reg field, the x87 register forms and the 3DNow! suffixes. It never fails: bytes that form
// no known instruction still give a text ("???" or a "db" line) and a length of at least one byte,
// so any window of code can be walked. It allocates nothing and calls no library formatter, so the
// crash capture may use it on a damaged process.
//
// Modes: DISASM_MODE32 decodes 32-bit code (both size flags start at 32 bits); DISASM_MODE16 starts
// them at 16 bits (16-bit addressing is shown as "<<16-bit addr>>"); DISASM_MODE64 decodes x86-64
// code on the same tables: REX prefixes, r8–r15, 64-bit operand size, RIP-relative operands shown
// as their real address, and the SSE/SSE2 instructions compilers emit. VEX and EVEX encoded
// instructions are measured correctly and shown by their opcode only.
//
// Threading: reentrant; the only shared state is the read-only tables and the symbol lookup.
#pragma once

#include <cstdint>

#define DISASM_MODE16 0
#define DISASM_MODE32 1
#define DISASM_MODE64 2

// Room that disasm_inst may fill at its output, terminating zero included; longer texts are cut.
#define DISASM_TEXT_SIZE 256

// Register kinds for disasm_modrm.
#define DISASM_REG8 0    // al … bh (spl … r15b with a REX prefix)
#define DISASM_REGSIZE 1 // the width given by the operand-size argument
#define DISASM_REGMMX 2  // mm0 … mm7
#define DISASM_REGXMM 3  // xmm0 … xmm15

// Decoding state of one instruction.
struct disasm_statet {
    const uint8_t* position; // next byte to take
    intptr_t displacement;   // captured position − real address
    int mode;                // DISASM_MODE*
    int rex;                 // REX prefix byte in 64-bit mode, else 0
    int trailing;            // immediate bytes that follow the ModRM operand (RIP-relative base)
    const uint8_t* modrm;    // the instruction's ModRM byte (operands that only read its fields)
    char* limit;             // last byte of the output that may be written (kept for the zero)
};

// Decodes the instruction at position and writes its zero-terminated text to output (which must
// have DISASM_TEXT_SIZE bytes of room); returns the position after the instruction. displacement =
// captured position − real address, so that jump targets are shown as real addresses, and direct
// calls to the first byte of a routine of the program by the routine's name (GetRoutineByAddr).
const uint8_t* disasm_inst(const uint8_t* position, intptr_t displacement, char* output, int mode);

// Formats the ModRM operand at state->position (register kind DISASM_REG*, operandSize and
// addressSize in bits: 16, 32 or 64) into output and advances the position past the ModRM, SIB and
// displacement bytes; returns the new end of the text.
char* disasm_modrm(disasm_statet* state, int kind, char* output, int operandSize, int addressSize);

// Appends a zero-terminated text at output and returns the new end (pointing at the zero).
char* strtack(char* output, const char* text);
