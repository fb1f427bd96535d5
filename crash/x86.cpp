// The x86 decoder: prefixes, the opcode maps and groups, operand formatting.
#include "crash/x86.h"

#include "crash/hex.h"
#include "crash/symbols.h"
#include "crash/x86_tables.h"

#include <cstring>

namespace {

// Turns the bytes of one instruction into text and returns the position after it. disasm_inst
// gathers prefixes, picks a table entry that packs operand codes into a descriptor, and settles
// the operand size; putOperand then prints each operand and consumes its bytes, and putMnemonic
// writes the name in front. All of them share one disasm_statet, whose position moves forward with
// every read and whose limit bounds the text, so the order of calls is the order of the bytes.
// Instruction length depends on this: an operand that is printed wrongly also shifts whatever is
// decoded next.
const char* const reg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
// With a REX prefix present, even one with no bits set, numbers 4 to 7 mean spl to dil instead of
// ah to bh.
const char* const reg8rex[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                 "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
const char* const reg16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                               "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const reg32[16] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                               "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const reg64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                               "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const regmm[8] = {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"};
const char* const regxmm[16] = {"xmm0", "xmm1", "xmm2",  "xmm3",  "xmm4",  "xmm5",  "xmm6",  "xmm7",
                                "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
const char* const sreg[8] = {"es", "cs", "ss", "ds", "fs", "gs", "???", "???"};
// Indexed by the prefix kind 1 to 6 from the opcode table, which is a different order from the
// register numbers in sreg.
const char* const segOverride[7] = {"", "cs:", "ds:", "ss:", "es:", "fs:", "gs:"};

// Bounded writers: text past state->limit is dropped, the output stays zero-terminated.
char* put(const disasm_statet* s, char* o, const char* text) {
    while (*text && o < s->limit) *o++ = *text++;
    *o = 0;
    // The new end of the text is returned, so calls can be nested to append piece after piece.
    return o;
}

char* putChar(const disasm_statet* s, char* o, char c) {
    if (o < s->limit) *o++ = c;
    *o = 0;
    return o;
}

// Hexadecimal digits of value, at least minDigits (zero-filled).
char* putHex(const disasm_statet* s, char* o, uint64_t value, int minDigits) {
    char text[CRASH_HEX_SIZE];
    return put(s, o, crash_formatHex(text, value, minDigits));
}

char* putDec(const disasm_statet* s, char* o, int64_t value, bool sign) {
    if (value < 0) {
        o = putChar(s, o, '-');
    } else if (sign) {
        o = putChar(s, o, '+');
    }
    // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude has no
    // signed form. The largest uint64_t has 20 digits, which sets the buffer size.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[20];
    int n = 0;
    // The digits come out lowest first and are written back in reverse; testing after the first
    // pass makes zero print as one digit.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (n) o = putChar(s, o, digits[--n]);
    return o;
}

// The readers take little-endian values and step over them without checking for an end, so the
// caller must supply enough bytes after the position.
uint32_t read16(disasm_statet* s) {
    uint32_t v = s->position[0] | (s->position[1] << 8);
    s->position += 2;
    return v;
}

uint32_t read32(disasm_statet* s) {
    uint32_t v = s->position[0] | (s->position[1] << 8) | (s->position[2] << 16) |
                 (static_cast<uint32_t>(s->position[3]) << 24);
    s->position += 4;
    return v;
}

uint64_t read64(disasm_statet* s) {
    // The low half is read in its own statement because the two operands of | may be evaluated in
    // either order, and each read moves the position.
    uint64_t low = read32(s);
    return low | (static_cast<uint64_t>(read32(s)) << 32);
}

const char* regName(int number, int size, int rex) {
    switch (size) {
    case 8:
        return rex ? reg8rex[number] : reg8[number & 7];
    case 16:
        return reg16[number];
    case 64:
        return reg64[number];
    default:
        return reg32[number];
    }
}

// Hexadecimal digits an immediate of the operand size is shown with.
int sizeDigits(int size) {
    return size == 16 ? 4 : size == 64 ? 16 : 8;
}

const char* sizeName(int size) {
    return size == 16 ? "word ptr" : size == 64 ? "qword ptr" : "dword ptr";
}

// Real address of a captured position.
uint64_t realAddress(const disasm_statet* s, const uint8_t* position) {
    // The displacement is the distance from the real address to the captured copy, so subtracting
    // it gives the address that relative targets are computed from.
    uint64_t address = reinterpret_cast<uintptr_t>(position) - static_cast<uintptr_t>(s->displacement);
    return s->mode == DISASM_MODE64 ? address : address & 0xFFFFFFFFu;
}

// Immediate bytes that the operand codes of a descriptor take after the ModRM operand.
int immediateBytes(uint32_t desc, int opcode, int operandSize) {
    int total = 0;
    for (int slot = 0; slot < 3; ++slot) {
        int code = X86_OPERAND(desc, slot);
        // The lowest opcode bit selects the width, the same choice putOperand makes: even means
        // one byte, odd means an operand-sized immediate.
        if (code == OP_IBV) code = (opcode & 1) ? OP_IV : OP_IB;
        switch (code) {
        case OP_IB:
        case OP_IBAFTER:
        case OP_IBS:
            total += 1;
            break;
        case OP_IW:
            total += 2;
            break;
        case OP_IV:
            total += operandSize == 16 ? 2 : 4;
            break;
        case OP_IMM64:
            total += operandSize == 16 ? 2 : operandSize == 64 ? 8 : 4;
            break;
        }
    }
    return total;
}

bool isMmxCode(int code) {
    // A range test, so the MMX operand codes must stay contiguous between these two.
    return code >= OP_MMR && code <= OP_MMM2;
}

// The xmm form of an MMX operation (0x66 prefix in 64-bit mode).
uint32_t mmxToXmm(uint32_t desc) {
    // Only the three 6-bit operand fields are cleared; the other descriptor bits carry over. Codes
    // that are not MMX, such as an immediate, are put back unchanged.
    uint32_t out = desc & ~X86_OPS(63, 63, 63);
    for (int slot = 0; slot < 3; ++slot) {
        int code = X86_OPERAND(desc, slot);
        if (code == OP_MMR || code == OP_MMR2)
            code = OP_XMMR;
        else if (code == OP_MMM || code == OP_MMM2)
            code = OP_XMMRM;
        else if (code == OP_MMRM)
            code = OP_XMMRMR;
        out |= static_cast<uint32_t>(code) << (6 * slot);
    }
    return out;
}

// Opcodes whose operand size is 64 bits by default in 64-bit mode (stack operations, near
// branches through memory).
bool defaultsTo64(int opcode, bool twoByte, int reg) {
    // A caller passes reg as -1 when the opcode is not a group, so that the 0xFF test cannot match
    // by accident.
    if (twoByte) return opcode == 0xA0 || opcode == 0xA1 || opcode == 0xA8 || opcode == 0xA9;
    if ((opcode >= 0x50 && opcode <= 0x5F) || opcode == 0x68 || opcode == 0x6A || opcode == 0x8F ||
        opcode == 0x9C || opcode == 0x9D || opcode == 0xC9)
        return true;
    return opcode == 0xFF && (reg == 2 || reg == 4 || reg == 6);
}

// The prefix index is 0 for none, 1 for 0x66, 2 for 0xF3 and 3 for 0xF2. The first row with the
// opcode decides: an unnamed form gives null, and callers then fall back to the plain table.
const x86_opcodet* sseForm(int opcode, int prefix) {
    for (int i = 0; i < x86_sseCount; ++i)
        if (x86_sse[i].opcode == opcode)
            return x86_sse[i].forms[prefix].name ? &x86_sse[i].forms[prefix] : nullptr;
    return nullptr;
}

// Mnemonic with the suffix rules applied for the operand size.
char* putMnemonic(const disasm_statet* s, char* o, const char* name, uint32_t desc, int operandSize,
                  int opcode, bool twoByte, int addressSize) {
    if (!name) return put(s, o, "???");
    // Table names are spelled for 32 bits, so only other sizes rewrite them. At 64 bits the last
    // letter becomes q. At 16 bits rule 1 drops the last letter (popfd to popf), rule 2 makes it w
    // (movsd to movsw) and the remaining rule replaces the last two by wd (cdq to cwd).
    int rule = X86_SUFFIX_RULE(desc);
    if (!twoByte && opcode == 0x98 && operandSize != 32) return put(s, o, operandSize == 16 ? "cbw" : "cdqe");
    if (!twoByte && opcode == 0xCF && operandSize == 64) return put(s, o, "iretq");
    if (!twoByte && opcode == 0xE3 && s->mode == DISASM_MODE64 && addressSize == 64)
        return put(s, o, "jrcxz");
    if (rule == 0 || operandSize == 32) return put(s, o, name);
    size_t length = std::strlen(name);
    char text[16];
    // Names too long for the buffer are printed unaltered instead of being cut.
    if (length >= sizeof(text) - 2) return put(s, o, name);
    std::memcpy(text, name, length + 1);
    if (operandSize == 64) {
        if (rule == 3) return put(s, o, "cqo");
        text[length - 1] = 'q';
        return put(s, o, text);
    }
    if (rule == 1)
        text[length - 1] = 0;
    else if (rule == 2)
        text[length - 1] = 'w';
    else if (length >= 2)
        text[length - 2] = 'w', text[length - 1] = 'd';
    return put(s, o, text);
}

// One relative target: 8-bit or 32-bit displacement (16-bit with a 16-bit operand size).
char* putTarget(disasm_statet* s, char* o, int bytes, int operandSize) {
    int64_t delta;
    if (bytes == 1) {
        delta = static_cast<int8_t>(*s->position++);
    } else if (bytes == 2) {
        delta = static_cast<int16_t>(read16(s));
    } else {
        delta = static_cast<int32_t>(read32(s));
    }
    // The displacement has to be read first, because the target counts from the byte after it. The
    // bytes EB FE at 0x1000 leave the position at 0x1002, and adding -2 gives 0x1000, a jump to
    // itself.
    uint64_t target = realAddress(s, s->position) + delta;
    if (s->mode != DISASM_MODE64) target &= 0xFFFFFFFFu;
    // With a 16-bit operand size the instruction pointer wraps at 64 KB, so only the low 16 bits
    // count.
    if (operandSize == 16 && s->mode != DISASM_MODE64) return putHex(s, o, target & 0xFFFF, 1);
    if (bytes == 4) {
        char name[DBG_NAME_SIZE];
        // Symbols are looked up for 4-byte displacements alone; short jumps always show the
        // numeric address.
        if (GetRoutineByAddr(static_cast<uintptr_t>(target), name)) return put(s, o, name);
    }
    return putHex(s, o, target, 1);
}

// The decoding decisions that disasm_inst has made before any operand is printed; the operand
// writers only read them.
struct instructiont {
    int opcode;
    bool twoByte;
    int operandSize, addressSize;
    const char* segment; // override text, "" when none
};

char* putStringOperand(disasm_statet* s, char* o, const instructiont& in, bool byte, bool destination) {
    o = put(s, o, in.segment);
    o = byte ? put(s, o, "byte ptr [") : put(s, put(s, o, sizeName(in.operandSize)), " [");
    // Register 7 is the di family and 6 the si family; the address size picks the width,
    // independently of the operand size.
    int reg = destination ? 7 : 6;
    o = put(s, o, in.addressSize == 16 ? reg16[reg] : in.addressSize == 64 ? reg64[reg] : reg32[reg]);
    return put(s, o, "]");
}

// Prints one operand and consumes exactly the bytes that belong to it. The slots must therefore be
// handled in encoding order, with the ModRM operand ahead of any immediate.
char* putOperand(disasm_statet* s, char* o, int code, const instructiont& in) {
    // Read through the saved pointer, so the reg field stays available after disasm_modrm has
    // moved the position on. For opcodes without a ModRM byte the value is just the next byte, and
    // their codes do not use it.
    const int modrm = *s->modrm;
    // REX bit 2 supplies the fourth bit of reg and bit 0 that of rm: reg field 1 with REX 0x4C
    // gives 1 | 8 = 9.
    const int reg = ((modrm >> 3) & 7) | ((s->rex & 4) << 1);
    const int rm = (modrm & 7) | ((s->rex & 1) << 3);
    const bool wide = (s->rex & 8) != 0;
    const int opsize = in.operandSize;
    switch (code) {
    case OP_AL:
        return put(s, o, "al");
    case OP_CL:
        return put(s, o, "cl");
    case OP_DX:
        return put(s, o, "dx");
    case OP_EAX:
        return put(s, o, regName(0, opsize, 0));
    case OP_CS:
        return put(s, o, "cs");
    case OP_DS:
        return put(s, o, "ds");
    case OP_SS:
        return put(s, o, "ss");
    case OP_ES:
        return put(s, o, "es");
    case OP_FS:
        return put(s, o, "fs");
    case OP_GS:
        return put(s, o, "gs");
    case OP_ONE:
        return put(s, o, "1");
    case OP_THREE:
        return put(s, o, "3");
    case OP_FAR: {
        // The offset comes first in the instruction but is printed after the selector, so both are
        // read before anything is written.
        uint32_t offset = opsize == 16 ? read16(s) : read32(s);
        uint32_t selector = read16(s);
        o = putHex(s, putChar(s, putHex(s, o, selector, 4), ':'), offset, opsize == 16 ? 4 : 8);
        return o;
    }
    case OP_CR:
        return putDec(s, put(s, o, "cr"), reg, false);
    case OP_DR:
        return putDec(s, put(s, o, "dr"), reg, false);
    case OP_RM8:
        return disasm_modrm(s, DISASM_REG8, o, 8, in.addressSize);
    case OP_RM32:
    case OP_RM32B:
    case OP_RM32C:
        return disasm_modrm(s, DISASM_REGSIZE, o, 32, in.addressSize);
    case OP_RMV:
    case OP_RMVB:
    case OP_RMVC:
    case OP_RMVD:
    case OP_RMVE:
        return disasm_modrm(s, DISASM_REGSIZE, o, opsize, in.addressSize);
    case OP_RM16:
        return disasm_modrm(s, DISASM_REGSIZE, o, 16, in.addressSize);
    case OP_RMDQ:
        return disasm_modrm(s, DISASM_REGSIZE, o, wide ? 64 : 32, in.addressSize);
    case OP_R8:
        return put(s, o, regName(reg, 8, s->rex));
    case OP_RV:
        return put(s, o, regName(reg, opsize, 0));
    case OP_RDQ:
        return put(s, o, regName(reg, wide ? 64 : 32, 0));
    case OP_IMM64:
        if (opsize == 64) return putHex(s, o, read64(s), 16);
        return putHex(s, o, opsize == 16 ? read16(s) : read32(s), sizeDigits(opsize));
    case OP_IB:
        return putHex(s, o, *s->position++, 2);
    case OP_IBAFTER:
        // If the position is still on the ModRM byte, no earlier operand has consumed it, and it
        // must be stepped over before the immediate is read. When the ModRM operand was printed
        // first, the position is already past it.
        if (s->position == s->modrm) ++s->position;
        return putDec(s, o, *s->position++, false);
    case OP_IV:
        if (opsize == 16) return putHex(s, o, read16(s), 4);
        // The encoding holds only 32 bits, which are sign-extended: FFFFFFFF is shown as sixteen F
        // digits.
        if (opsize == 64)
            return putHex(s, o, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(read32(s)))),
                          16);
        return putHex(s, o, read32(s), 8);
    case OP_IW:
        return putHex(s, o, read16(s), 4);
    case OP_J8:
        return putTarget(s, o, 1, opsize);
    case OP_JV:
        // In 64-bit mode the displacement stays 4 bytes even with a 0x66 prefix; elsewhere a
        // 16-bit operand size shortens it to 2.
        return putTarget(s, o, s->mode == DISASM_MODE64 || opsize != 16 ? 4 : 2, opsize);
    case OP_MOFFS8:
    case OP_MOFFSV: {
        o = code == OP_MOFFS8 ? put(s, o, "byte ptr [") : put(s, put(s, o, sizeName(opsize)), " [");
        // The address is stored directly in the instruction without a ModRM byte, and the address
        // size, not the operand size, decides how many bytes it takes.
        if (in.addressSize == 16)
            o = putHex(s, o, read16(s), 4);
        else if (in.addressSize == 64)
            o = putHex(s, o, read64(s), 8);
        else
            o = putHex(s, o, read32(s), 8);
        return put(s, o, "]");
    }
    case OP_MMR:
    case OP_MMR2:
        // There are eight MMX registers, so the REX extension bits are left out here.
        return put(s, o, regmm[(modrm >> 3) & 7]);
    case OP_MMRM:
        return put(s, o, regmm[modrm & 7]);
    case OP_MMM:
    case OP_MMM2:
        return disasm_modrm(s, DISASM_REGMMX, o, 64, in.addressSize);
    case OP_XMMR:
        return put(s, o, regxmm[reg]);
    case OP_XMMRM:
        return disasm_modrm(s, DISASM_REGXMM, o, 128, in.addressSize);
    case OP_XMMRMR:
        // This form names a register only, so disasm_modrm is not called; the ModRM byte is
        // skipped here unless an earlier slot has done so.
        if (s->position == s->modrm) ++s->position;
        return put(s, o, regxmm[rm]);
    case OP_R32RM:
        if (s->position == s->modrm) ++s->position;
        return put(s, o, regName(rm, s->mode == DISASM_MODE64 ? 64 : 32, 0));
    case OP_SREG:
        return put(s, o, sreg[(modrm >> 3) & 7]);
    case OP_STRB_SI:
        return putStringOperand(s, o, in, true, false);
    case OP_STRV_SI:
        return putStringOperand(s, o, in, false, false);
    case OP_STRB_DI:
        return putStringOperand(s, o, in, true, true);
    case OP_STRV_DI:
        return putStringOperand(s, o, in, false, true);
    case OP_IBV:
        return putOperand(s, o, (in.opcode & 1) ? OP_IV : OP_IB, in);
    case OP_IBS: {
        // The byte is sign-extended and then cut to the operand size: F0 becomes FFF0 at 16 bits
        // and FFFFFFF0 at 32.
        uint64_t value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(*s->position++)));
        if (opsize == 16)
            value &= 0xFFFF;
        else if (opsize == 32)
            value &= 0xFFFFFFFFu;
        return putHex(s, o, value, sizeDigits(opsize));
    }
    case OP_REG8OP:
        // The register number sits in the low three opcode bits, and REX bit 0 extends it: opcode
        // 0xB9 with REX 0x41 gives 1 | 8 = 9.
        return put(s, o, regName((in.opcode & 7) | ((s->rex & 1) << 3), 8, s->rex));
    case OP_REGVOP:
        return put(s, o, regName((in.opcode & 7) | ((s->rex & 1) << 3), opsize, 0));
    default:
        return o;
    }
}

// The x87 register forms of 0xD8–0xDF (ModRM 0xC0 and above).
char* putFpuRegisterForm(const disasm_statet* s, char* o, int escape, int modrm) {
    // Each escape byte has eight rows, chosen by the reg field: D9 E8 gives 1 * 8 + 5 = 13.
    const x86_fpurowt& row = x86_fpuRows[(escape - 0xD8) * 8 + ((modrm >> 3) & 7)];
    const int low = modrm & 7;
    if (row.name) {
        o = putChar(s, put(s, o, row.name), '\t');
        // Every %d in the format stands for the stack register number, a single digit from 0 to 7.
        for (const char* f = row.format; *f; ++f) {
            if (f[0] == '%' && f[1] == 'd') {
                o = putChar(s, o, static_cast<char>('0' + low));
                ++f;
            } else {
                o = putChar(s, o, *f);
            }
        }
        return o;
    }
    // Rows without a common name hold one complete text per low value. A gap among them is shown
    // as its two raw bytes, so the length is still 2.
    if (row.texts[low] && row.texts[low][0]) return put(s, o, row.texts[low]);
    return putHex(s, putChar(s, putHex(s, put(s, o, "db\t"), escape, 2), ','), modrm, 2);
}

// Length of a VEX (0xC4, 0xC5) or EVEX (0x62) encoded instruction in 64-bit mode; position is
// after the first byte. Names come from the SSE forms where known ("v" + name).
const uint8_t* skipVex(disasm_statet* s, int first, const char** name) {
    int map, prefix;
    // The three encodings carry 1, 2 and 3 payload bytes before the opcode. Map 1 is the 0F map,
    // implied by 0xC5 and read from the payload in the other two.
    if (first == 0xC5) {
        prefix = s->position[0] & 3;
        map = 1;
        s->position += 1;
    } else if (first == 0xC4) {
        map = s->position[0] & 31;
        prefix = s->position[1] & 3;
        s->position += 2;
    } else {
        map = s->position[0] & 7;
        prefix = s->position[1] & 3;
        s->position += 3;
    }
    const int opcode = *s->position++;
    *name = nullptr;
    if (map == 1 && opcode == 0x77) { // vzeroupper / vzeroall: no ModRM
        *name = "zeroupper";
        return s->position;
    }
    // pp selects none, 0x66, 0xF3, 0xF2: the order of the SSE forms.
    if (map == 1)
        if (const x86_opcodet* form = sseForm(opcode, prefix)) *name = form->name;
    // disasm_modrm is run only to move the position over ModRM, SIB and displacement. Its text
    // goes to a scratch buffer, so the limit has to point there for the call and be restored
    // afterwards, or the caller's output would lose its bound.
    s->modrm = s->position;
    char scratch[DISASM_TEXT_SIZE];
    char* keep = s->limit;
    s->limit = scratch + sizeof(scratch) - 1;
    disasm_modrm(s, DISASM_REGXMM, scratch, 128, 64);
    s->limit = keep;
    // Every map 3 opcode has an immediate byte, while in map 1 only the listed shuffles, shifts,
    // compares and element moves do; without this step the next instruction would start one byte
    // early.
    bool immediate = map == 3 || (map == 1 && ((opcode >= 0x70 && opcode <= 0x73) || opcode == 0xC2 ||
                                               opcode == 0xC4 || opcode == 0xC5 || opcode == 0xC6));
    if (immediate) ++s->position;
    return s->position;
}

} // namespace

// Returns the position of the terminator, so that further text can be appended there. There is no
// bound; the caller must have room for the text and its zero.
char* strtack(char* output, const char* text) {
    while ((*output = *text++)) ++output;
    return output;
}

// Expects the position on the ModRM byte. The kind selects the register file for the register form
// (mod 3) and has no effect on a memory operand.
char* disasm_modrm(disasm_statet* s, int kind, char* o, int operandSize, int addressSize) {
    const int modrm = *s->position++;
    const int mod = modrm >> 6;
    const int rm = modrm & 7;
    const int rexB = (s->rex & 1) << 3;
    const int rexX = (s->rex & 2) << 2;
    const bool mode64 = s->mode == DISASM_MODE64;
    if (addressSize == 16) return put(s, o, "<<16-bit addr>>");
    if (mod == 3) {
        switch (kind) {
        case DISASM_REG8:
            return put(s, o, regName(rm | rexB, 8, s->rex));
        case DISASM_REGMMX:
            return put(s, o, regmm[rm]);
        case DISASM_REGXMM:
            return put(s, o, regxmm[rm | rexB]);
        default:
            // Sizes without a general register of their own here, 8 and anything above 64, are
            // shown with the 32-bit name.
            return put(s, o, regName(rm | rexB, operandSize == 8 || operandSize > 64 ? 32 : operandSize, 0));
        }
    }
    const int addressRegs = addressSize == 64 ? 64 : 32;
    // Displacement shown as "+0…h"/"+…": 32-bit code wraps, 64-bit code shows the sign.
    auto putDisp32 = [&](char* out, uint32_t disp, bool wrote, bool suffixed) {
        int64_t value =
            mode64 ? static_cast<int64_t>(static_cast<int32_t>(disp)) : static_cast<int64_t>(disp);
        // In 64-bit code the value FFFFFFF8 is printed as a minus sign and 8, in 32-bit code as a
        // plus sign and FFFFFFF8. With no register before it the displacement is the whole
        // address, so it gets no sign.
        if (wrote) out = putChar(s, out, value < 0 ? '-' : '+');
        uint64_t magnitude = !wrote      ? static_cast<uint64_t>(value)
                             : value < 0 ? 0 - static_cast<uint64_t>(value)
                                         : static_cast<uint64_t>(value);
        if (suffixed) return putChar(s, putHex(s, putChar(s, out, '0'), magnitude, 1), 'h');
        return putHex(s, out, magnitude, 8);
    };
    o = putChar(s, o, '[');
    // The test uses the three bits without the REX extension: 4 announces a SIB byte for r12 as
    // well as for rsp.
    if (rm != 4) {
        // Here too the REX bit is ignored, so r13 as a plain base cannot be written with mod 0 and
        // needs a zero displacement with mod 1.
        if (mod == 0 && rm == 5) {
            uint32_t disp = read32(s);
            uint64_t address = disp;
            if (mode64) {
                // RIP-relative: from the end of the instruction, immediates included.
                address = realAddress(s, s->position + s->trailing) +
                          static_cast<int64_t>(static_cast<int32_t>(disp));
                if (addressSize == 32) address &= 0xFFFFFFFFu;
            }
            o = putChar(s, putHex(s, putChar(s, o, '0'), address, 8), 'h');
        } else {
            o = put(s, o, regName(rm | rexB, addressRegs, 0));
            if (mod == 1)
                o = putDec(s, o, static_cast<int8_t>(*s->position++), true);
            else if (mod == 2)
                o = putDisp32(o, read32(s), true, true);
        }
    } else {
        const int sib = *s->position++;
        const int scale = sib >> 6;
        // The extended number is used on purpose: only index 4 without the REX bit means "no
        // index", while 12 is r12 and a valid index.
        const int index = ((sib >> 3) & 7) | rexX;
        const int base = sib & 7;
        bool wrote = false;
        // Base 5 with mod 0 means there is no base register and a 32-bit displacement follows,
        // which is read after the index is printed.
        if (!(base == 5 && mod == 0)) {
            o = put(s, o, regName(base | rexB, addressRegs, 0));
            wrote = true;
        }
        if (index != 4) {
            if (wrote) o = putChar(s, o, '+');
            o = put(s, o, regName(index, addressRegs, 0));
            // A scale field of 2 picks the character 4; a factor of one is left out.
            if (scale) o = putChar(s, putChar(s, o, '*'), "1248"[scale]);
            wrote = true;
        }
        if (mod == 1)
            o = putDec(s, o, static_cast<int8_t>(*s->position++), true);
        else if (mod == 2 || (base == 5 && mod == 0))
            o = putDisp32(o, read32(s), wrote, false);
    }
    return putChar(s, o, ']');
}

// The output must hold DISASM_TEXT_SIZE characters, the last of them kept for the terminator.
// Bytes that cannot be named still give a text and a position past the opcode, so a listing can
// carry on from there.
const uint8_t* disasm_inst(const uint8_t* position, intptr_t displacement, char* output, int mode) {
    disasm_statet s{position, displacement, mode, 0, 0, position, output + DISASM_TEXT_SIZE - 1};
    const bool mode64 = mode == DISASM_MODE64;
    int operandToggle = mode == DISASM_MODE16 ? 16 : 32; // the flag as 32-bit code toggles it
    int addressSize = mode64 ? 64 : mode == DISASM_MODE16 ? 16 : 32;
    bool has66 = false;
    const char* segment = "";
    int printed[16]; // printed prefixes (lock, repne, rep) in order, written before the mnemonic
    int printedCount = 0;
    int lastRep = 0; // the last 0xF2/0xF3, a mandatory prefix for SSE forms
    *output = 0;

    instructiont in{};
    const x86_opcodet* entry;
    int b;
    for (;;) {
        b = *s.position++;
        // Register forms of the x87 opcodes have their own table and end here. With a ModRM byte
        // below 0xC0 they address memory and take the normal path through the one-byte map.
        if (b >= 0xD8 && b <= 0xDF && *s.position >= 0xC0) {
            char* o = output;
            for (int i = 0; i < printedCount; ++i)
                o = putChar(&s, put(&s, o, x86_oneByte[printed[i]].name), ' ');
            putFpuRegisterForm(&s, o, b, *s.position++);
            return s.position;
        }
        if (mode64 && b >= 0x40 && b <= 0x4F) {
            s.rex = b;
            continue;
        }
        // Prefixes are entries of the one-byte map too, marked by their kind: 1 to 6 segment, 7
        // operand size, 8 address size, 10 printed ones. Any other kind is the real opcode and
        // ends the loop, including 9, the escape to the two-byte map.
        entry = &x86_oneByte[b];
        const int kind = X86_KIND_OF(entry->desc);
        if (kind >= 1 && kind <= 6) {
            segment = segOverride[kind];
        } else if (kind == 7) {
            operandToggle = operandToggle == 16 ? 32 : 16;
            has66 = true;
        } else if (kind == 8) {
            addressSize = mode64 ? 32 : addressSize == 16 ? 32 : 16;
        } else if (kind == 10) {
            // Prefixes beyond the sixteenth are still consumed, just not printed. lock is kept out
            // of lastRep because it never selects an SSE form.
            if (printedCount < 16) printed[printedCount++] = b;
            if (b != 0xF0) lastRep = b;
        } else {
            break;
        }
        s.rex = 0; // a REX prefix counts only right before the opcode
    }

    in.opcode = b;
    in.segment = segment;
    in.addressSize = addressSize;
    uint32_t desc = entry->desc;
    const char* name = entry->name;
    int tail = 0; // bytes an unknown two-byte form takes: 1 ModRM, 2 ModRM and immediate
    bool invalid64 = false;

    if (mode64) {
        static const uint8_t invalid[] = {0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F, 0x27, 0x2F, 0x37,
                                          0x3F, 0x60, 0x61, 0x82, 0x9A, 0xCE, 0xD4, 0xD5, 0xD6, 0xEA};
        for (uint8_t op : invalid)
            if (b == op) invalid64 = true;
        // Outside 64-bit mode the table entry for 0x63 stays in force.
        if (b == 0x63) name = "movsxd", desc = X86_OPS(OP_RV, OP_RM32, 0);
        if (b == 0xC4 || b == 0xC5 || b == 0x62) {
            const char* vexName;
            skipVex(&s, b, &vexName);
            if (vexName)
                put(&s, put(&s, output, "v"), vexName);
            else
                put(&s, output, "???");
            return s.position;
        }
    }
    if (invalid64) {
        // The invalid opcode byte is consumed but nothing after it, so decoding resumes at the
        // very next byte.
        put(&s, output, "???");
        return s.position;
    }

    // A repeat prefix outranks 0x66 when both are present; the result is the index that sseForm
    // expects.
    int ssePrefix = lastRep == 0xF3 ? 2 : lastRep == 0xF2 ? 3 : has66 ? 1 : 0;
    if (X86_KIND_OF(desc) == 9) {
        in.twoByte = true;
        // From here on b is the second opcode byte, and the later tests on it rely on that.
        b = *s.position++;
        in.opcode = b;
        entry = &x86_twoByte[b];
        desc = entry->desc;
        name = entry->name;
        if (mode64) {
            const x86_opcodet* form = ssePrefix ? sseForm(b, ssePrefix) : nullptr;
            if (!form && !ssePrefix) form = sseForm(b, 0);
            // With both a repeat prefix and 0x66 present but no form for the former, the 0x66 form
            // is tried. ssePrefix changes along with it, so that the right prefix is counted as
            // used below.
            if (!form && ssePrefix && lastRep && has66) form = sseForm(b, ssePrefix = 1);
            if (form) {
                name = form->name;
                desc = form->desc;
                // A prefix that selected the form is part of the opcode: 0x66 must no longer
                // shrink the operand size, and the repeat prefix must not be printed, or a scalar
                // move would read as "rep movss".
                if (ssePrefix == 1)
                    has66 = false;
                else if (ssePrefix >= 2) {
                    for (int i = printedCount - 1; i >= 0; --i)
                        if (printed[i] == lastRep) {
                            for (int j = i; j + 1 < printedCount; ++j) printed[j] = printed[j + 1];
                            --printedCount;
                            break;
                        }
                }
            } else if (has66 && (isMmxCode(X86_OPERAND(desc, 0)) || isMmxCode(X86_OPERAND(desc, 1)))) {
                desc = mmxToXmm(desc);
                has66 = false;
                // These two byte shifts exist only for xmm registers. The new descriptor has no
                // group bits, so the group lookup further down leaves the name alone.
                if (b == 0x73 && ((s.position[0] >> 3) & 7) == 3)
                    name = "psrldq", desc = X86_OPS(OP_XMMRMR, OP_IBAFTER, 0);
                if (b == 0x73 && ((s.position[0] >> 3) & 7) == 7)
                    name = "pslldq", desc = X86_OPS(OP_XMMRMR, OP_IBAFTER, 0);
            }
            if (b == 0x1E && lastRep == 0xF3 && (*s.position == 0xFA || *s.position == 0xFB)) {
                // The ModRM byte completes the opcode here and is stepped over; s.position[-1]
                // then tells the two names apart. The 0xF3 belongs to the instruction and is left
                // out of the printed prefixes.
                ++s.position;
                char* o = output;
                for (int i = 0; i < printedCount; ++i)
                    if (printed[i] != 0xF3) o = putChar(&s, put(&s, o, x86_oneByte[printed[i]].name), ' ');
                put(&s, o, s.position[-1] == 0xFA ? "endbr64" : "endbr32");
                return s.position;
            }
            if ((b == 0x6E || b == 0x7E) && (s.rex & 8) && name && !std::strcmp(name, "movd")) name = "movq";
        }
        if (!name && desc == 0) tail = x86_twoByteTail[b];
    }

    // Operand size at the opcode.
    if (mode64) {
        // Settled only now, because a 0x66 used up by an SSE or MMX form no longer counts. REX bit
        // 3 wins over 0x66, and the 64-bit default of stack operations gives way to 0x66.
        const int reg = (s.position[0] >> 3) & 7;
        if (s.rex & 8)
            in.operandSize = 64;
        else if (defaultsTo64(b, in.twoByte, X86_GROUP_OF(desc) ? reg : -1))
            in.operandSize = has66 ? 16 : 64;
        else
            in.operandSize = has66 ? 16 : 32;
    } else {
        in.operandSize = operandToggle;
    }

    // The opcode proper is a suffix byte after the operands, so the name stays open until they are
    // decoded. Later tests look at entry->desc because desc is overwritten here.
    if (desc == X86_3DNOW) {
        name = nullptr;
        desc = X86_OPS(OP_MMR, OP_MMM, 0);
    } else if (X86_GROUP_OF(desc)) {
        const int modrm = *s.position;
        const int group = X86_GROUP_OF(desc);
        const x86_opcodet& member = x86_groups[group][(modrm >> 3) & 7];
        name = member.name;
        // Operands shared by the group come from the entry and the rest from the member. They are
        // merged with OR, so a slot may be filled by only one of the two.
        desc = (desc | member.desc) & ~X86_GROUP(63);
        // The reg field means different instructions for memory and register operands in this
        // group; the table member serves the register form.
        if (group == 22 && (modrm >> 6) != 3) {
            static const char* const memoryForms[8] = {"fxsave", "fxrstor", "ldmxcsr",  "stmxcsr",
                                                       "xsave",  "xrstor",  "xsaveopt", "clflush"};
            name = memoryForms[(modrm >> 3) & 7];
            desc = X86_OPS(OP_RM32, 0, 0);
        }
        if (!(desc & X86_OPS(63, 63, 63))) ++s.position; // no operand takes the ModRM byte
    }

    // Operands first (the 3DNow! suffix follows them), then the mnemonic in front.
    char operands[DISASM_TEXT_SIZE];
    char* limit = s.limit;
    s.limit = operands + sizeof(operands) - 1;
    s.modrm = s.position;
    // Must be set before the first operand is printed, since disasm_modrm adds it to a
    // RIP-relative address: with a 4-byte immediate the base lies 4 bytes past the displacement.
    s.trailing = immediateBytes(desc, in.opcode, in.operandSize) + (entry->desc == X86_3DNOW ? 1 : 0);
    char* op = operands;
    *op = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const int code = X86_OPERAND(desc, slot);
        if (!code) continue;
        if (op != operands) op = putChar(&s, op, ',');
        op = putOperand(&s, op, code, in);
    }
    if (entry->desc == X86_3DNOW) {
        const int suffix = *s.position++;
        for (const x86_3dnowt* e = x86_3dnow; e->suffix; ++e)
            if (e->suffix == suffix) name = e->entry.name;
    }
    if (tail) {
        if (b == 0x38 || b == 0x3A) ++s.position; // third opcode byte
        s.modrm = s.position;
        s.trailing = tail == 2 ? 1 : 0;
        char scratch[DISASM_TEXT_SIZE];
        s.limit = scratch + sizeof(scratch) - 1;
        disasm_modrm(&s, DISASM_REGSIZE, scratch, 32, addressSize);
        if (tail == 2) ++s.position;
    }
    // The limit pointed into a local buffer until now and must be back on the output before the
    // prefixes and the mnemonic are written.
    s.limit = limit;

    char* o = output;
    for (int i = 0; i < printedCount; ++i) o = putChar(&s, put(&s, o, x86_oneByte[printed[i]].name), ' ');
    o = putMnemonic(&s, o, name, desc, in.operandSize, in.opcode, in.twoByte, addressSize);
    // Short mnemonics are padded so that operands begin at offset 10, while a longer one gets a
    // single space. Without operands nothing is padded.
    if (op != operands) {
        while (o - output < 9) o = putChar(&s, o, ' ');
        o = put(&s, putChar(&s, o, ' '), operands);
    }
    return s.position;
}
