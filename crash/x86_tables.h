// Opcode tables of the x86 decoder (internal to crash/x86*.cpp).
//
// Descriptor bits: 0–5, 6–11, 12–17 operand codes; 18–19 suffix rule under a 16-bit operand size
// (1 drop the last letter, 2 last letter "w", 3 last two letters "wd"); 20–25 kind (1–6 segment
// override, 7 operand size, 8 address size, 9 two-byte escape, 10 printed prefix); 26–31 group.
#pragma once

#include <cstdint>

struct x86_opcodet {
    const char* name; // null: "???"
    uint32_t desc;
};

#define X86_OPS(a, b, c) ((uint32_t)(a) | ((uint32_t)(b) << 6) | ((uint32_t)(c) << 12))
#define X86_SUFFIX(rule) ((uint32_t)(rule) << 18)
#define X86_KIND(kind) ((uint32_t)(kind) << 20)
#define X86_GROUP(group) ((uint32_t)(group) << 26)
#define X86_3DNOW 0xFFFFFF00u

#define X86_OPERAND(desc, slot) (((desc) >> (6 * (slot))) & 63)
#define X86_SUFFIX_RULE(desc) (((desc) >> 18) & 3)
#define X86_KIND_OF(desc) (((desc) >> 20) & 63)
#define X86_GROUP_OF(desc) ((desc) >> 26)

// Operand codes.
enum {
    OP_AL = 1,
    OP_CL = 2,
    OP_DX = 3,
    OP_EAX = 4,
    OP_CS = 5,
    OP_DS = 6,
    OP_SS = 7,
    OP_ES = 8,
    OP_FS = 9,
    OP_GS = 10,
    OP_ONE = 11,
    OP_THREE = 12,
    OP_FAR = 13,
    OP_CR = 14,
    OP_DR = 15,
    OP_RM8 = 16,
    OP_RM32 = 17,
    OP_RMV = 18,
    OP_RM32B = 19,
    OP_RMVB = 20,
    OP_RM32C = 21,
    OP_RM16 = 22,
    OP_R8 = 23,
    OP_RV = 24,
    OP_IMM64 = 25, // immediate of the operand size, 8 bytes with a 64-bit operand size (mov r64, imm64)
    OP_IB = 26,
    OP_IBAFTER = 27,
    OP_IV = 28,
    OP_IW = 29,
    OP_J8 = 30,
    OP_JV = 31,
    OP_RMVC = 32,
    OP_RMVD = 33,
    OP_RMVE = 34,
    OP_MOFFS8 = 35,
    OP_XMMRM = 36, // ModRM operand with xmm register names
    OP_XMMR = 37,  // xmm register of the ModRM reg field
    OP_RMDQ = 38,  // ModRM operand, 64-bit registers with REX.W, else 32-bit
    OP_MOFFSV = 39,
    OP_MMR = 40,
    OP_MMR2 = 41,
    OP_MMRM = 42,
    OP_MMM = 43,
    OP_MMM2 = 44,
    OP_R32RM = 45,
    OP_SREG = 46,
    OP_STRB_SI = 47,
    OP_STRV_SI = 48,
    OP_STRB_DI = 49,
    OP_STRV_DI = 50,
    OP_RDQ = 51,    // register of the ModRM reg field, 64-bit with REX.W, else 32-bit
    OP_XMMRMR = 52, // xmm register of the ModRM rm field, takes the ModRM byte
    OP_IBV = 60,
    OP_IBS = 61,
    OP_REG8OP = 62,
    OP_REGVOP = 63,
};

extern const x86_opcodet x86_oneByte[256];
extern const x86_opcodet x86_twoByte[256];
extern const x86_opcodet x86_groups[24][8]; // [0] unused
// Bytes after 0x0F xx that an unknown two-byte opcode takes: 0 none, 1 ModRM operand, 2 ModRM
// operand and an 8-bit immediate.
extern const uint8_t x86_twoByteTail[256];

struct x86_fpurowt {
    const char* name;     // mnemonic with format, or null
    const char* format;   // "st(0),st(%d)", "st(%d),st(0)", "st(%d)"
    const char* texts[8]; // complete texts by the low three bits when name is null ("" undefined)
};
extern const x86_fpurowt x86_fpuRows[64];

struct x86_3dnowt {
    uint8_t suffix;
    x86_opcodet entry;
};
extern const x86_3dnowt x86_3dnow[];

// SSE forms of a two-byte opcode, by mandatory prefix: none, 0x66, 0xF3, 0xF2.
struct x86_ssesett {
    uint8_t opcode;
    x86_opcodet forms[4];
};
extern const x86_ssesett x86_sse[];
extern const int x86_sseCount;
