// The opcode maps, groups, x87 register forms, 3DNow! suffixes and SSE forms of the x86 decoder.
#include "crash/x86_tables.h"

// Tables keep one row of the opcode map per line (sixteen entries where they fit).
// clang-format off

#define E(name, a, b, c) {name, X86_OPS(a, b, c)}
// Adds a suffix rule in bits 18–19 to a plain entry. The name given is the 32-bit spelling and the
// rule turns it into the 16-bit one, so one string serves both sizes: "pushad" with rule 1 becomes
// "pusha", "movsd" with rule 2 becomes "movsw", and "cdq" with rule 3 becomes "cwd". A rule
// therefore fits only names with the matching ending.
#define ES(name, a, b, c, rule) {name, X86_OPS(a, b, c) | X86_SUFFIX(rule)}
// Marks a byte that changes how the following bytes are read instead of being an instruction
// itself. The operand codes stay zero. Kinds 1–9 have a null name although the byte is valid, so
// the kind has to be looked at before a null name is taken to mean an unknown opcode; kind 10 has
// a name because that prefix is printed.
#define EK(name, kind) {name, X86_KIND(kind)}
// The name is null because the mnemonic depends on the ModRM reg field and comes from x86_groups,
// while the operands given here are shared by the members of the group. Opcode 0x83 has group 1
// with OP_RMV (18) and OP_IBS (61), which packs to 1 << 26 | 61 << 6 | 18 = 0x04000F52. Group 0
// can't be used here, since a zero field means that the entry has no group.
#define EG(group, a, b, c) {nullptr, X86_OPS(a, b, c) | X86_GROUP(group)}
// An opcode without an entry. The descriptor is zero too, which sets it apart from the prefix and
// group entries that also have a null name. It must still fill its place, because the maps are
// indexed by position.
#define N {nullptr, 0}

// The eight arithmetic operations of 0x00–0x3F: Eb,Gb  Ev,Gv  Gb,Eb  Gv,Ev  al,ib  eax,iv.
#define ARITH(name) E(name, OP_RM8, OP_R8, 0), E(name, OP_RMV, OP_RV, 0), E(name, OP_R8, OP_RM8, 0), \
    E(name, OP_RV, OP_RMV, 0), E(name, OP_AL, OP_IB, 0), E(name, OP_EAX, OP_IV, 0)
// Sixteen entries in the order of the condition number, which is the low four bits of the opcode;
// each odd one negates the even one before it. The prefix is joined to the condition as adjacent
// string literals, so it must be a literal itself. Opcode 0x75 has condition 5 and gives "j" "nz"
// = "jnz"; 0x0F 0x95 has the same condition and gives "setnz".
#define CC(prefix, a)                                                                                     \
    E(prefix "o", a, 0, 0), E(prefix "no", a, 0, 0), E(prefix "c", a, 0, 0), E(prefix "nc", a, 0, 0),       \
        E(prefix "z", a, 0, 0), E(prefix "nz", a, 0, 0), E(prefix "be", a, 0, 0), E(prefix "a", a, 0, 0),   \
        E(prefix "s", a, 0, 0), E(prefix "ns", a, 0, 0), E(prefix "p", a, 0, 0), E(prefix "np", a, 0, 0),   \
        E(prefix "l", a, 0, 0), E(prefix "ge", a, 0, 0), E(prefix "le", a, 0, 0), E(prefix "g", a, 0, 0)
// The same sixteen conditions for instructions with two operands. The order must stay equal to
// that of CC, as both follow the processor's condition numbers: 0x0F 0x44 has condition 4 and
// gives "cmovz".
#define CC2(prefix, a, b)                                                                                  \
    E(prefix "o", a, b, 0), E(prefix "no", a, b, 0), E(prefix "c", a, b, 0), E(prefix "nc", a, b, 0),       \
        E(prefix "z", a, b, 0), E(prefix "nz", a, b, 0), E(prefix "be", a, b, 0), E(prefix "a", a, b, 0),   \
        E(prefix "s", a, b, 0), E(prefix "ns", a, b, 0), E(prefix "p", a, b, 0), E(prefix "np", a, b, 0),   \
        E(prefix "l", a, b, 0), E(prefix "ge", a, b, 0), E(prefix "le", a, b, 0), E(prefix "g", a, b, 0)
// Fills eight neighbouring opcodes that differ only in the register held in their low three bits.
// The copies are identical, so the register can't be read from the entry: OP_REGVOP and OP_REG8OP
// tell the decoder to take it from the opcode byte. 0x53 is the fourth copy of "push", with
// register number 3 (ebx).
#define X8(entry) entry, entry, entry, entry, entry, entry, entry, entry
// The common MMX shape: the destination is the mm register of the reg field and the source is the
// ModRM operand. Stores such as 0x7F "movq" and 0xE7 "movntq" have the opposite order and are
// written out with E.
#define MMX(name) E(name, OP_MMR, OP_MMM, 0)

// Indexed directly by the opcode byte, so an entry too few would shift the rest of the map and
// leave null entries at its end without a compiler error. ARITH gives six entries, which two more
// complete to eight: 0x2B is the fourth of "sub" at 0x28, hence OP_RV, OP_RMV. Entry 0x0F leads on
// to x86_twoByte. In 64-bit mode 0x40–0x4F are REX prefixes, so the inc and dec entries there hold
// for the other modes only. 0xD8–0xDF name groups 13–20, which cover the memory forms; the
// register forms are in x86_fpuRows.
const x86_opcodet x86_oneByte[256] = {
    // 0x00
    ARITH("add"), E("push", OP_ES, 0, 0), E("pop", OP_ES, 0, 0),
    ARITH("or"), E("push", OP_CS, 0, 0), EK(nullptr, 9),
    // 0x10
    ARITH("adc"), E("push", OP_SS, 0, 0), E("pop", OP_SS, 0, 0),
    ARITH("sbb"), E("push", OP_DS, 0, 0), E("pop", OP_DS, 0, 0),
    // 0x20
    ARITH("and"), EK(nullptr, 4), E("daa", 0, 0, 0),
    ARITH("sub"), EK(nullptr, 1), E("das", 0, 0, 0),
    // 0x30
    ARITH("xor"), EK(nullptr, 3), E("aaa", 0, 0, 0),
    ARITH("cmp"), EK(nullptr, 2), E("aas", 0, 0, 0),
    // 0x40
    X8(E("inc", OP_REGVOP, 0, 0)), X8(E("dec", OP_REGVOP, 0, 0)),
    // 0x50
    X8(E("push", OP_REGVOP, 0, 0)), X8(E("pop", OP_REGVOP, 0, 0)),
    // 0x60
    ES("pushad", 0, 0, 0, 1), ES("popad", 0, 0, 0, 1), E("bound", OP_RV, OP_RMV, 0), E("arpl", OP_RM16, OP_RV, 0),
    EK(nullptr, 5), EK(nullptr, 6), EK(nullptr, 7), EK(nullptr, 8),
    E("push", OP_IV, 0, 0), E("imul", OP_RV, OP_RMV, OP_IV), E("push", OP_IBS, 0, 0), E("imul", OP_RV, OP_RMV, OP_IBS),
    E("insb", OP_STRB_DI, OP_DX, 0), ES("insd", OP_STRV_DI, OP_DX, 0, 2), E("outsb", OP_DX, OP_STRB_SI, 0),
    ES("outsd", OP_DX, OP_STRV_SI, 0, 2),
    // 0x70
    CC("j", OP_J8),
    // 0x80
    EG(1, OP_RM8, OP_IB, 0), EG(1, OP_RMV, OP_IV, 0), EG(1, OP_RM8, OP_IB, 0), EG(1, OP_RMV, OP_IBS, 0),
    E("test", OP_RM8, OP_R8, 0), E("test", OP_RMV, OP_RV, 0), E("xchg", OP_RM8, OP_R8, 0), E("xchg", OP_RMV, OP_RV, 0),
    E("mov", OP_RM8, OP_R8, 0), E("mov", OP_RMV, OP_RV, 0), E("mov", OP_R8, OP_RM8, 0), E("mov", OP_RV, OP_RMV, 0),
    E("mov", OP_RM16, OP_SREG, 0), E("lea", OP_RV, OP_RMV, 0), E("mov", OP_SREG, OP_RM16, 0), E("pop", OP_RMV, 0, 0),
    // 0x90
    E("nop", 0, 0, 0), E("xchg", OP_REGVOP, OP_EAX, 0), E("xchg", OP_REGVOP, OP_EAX, 0),
    E("xchg", OP_REGVOP, OP_EAX, 0), E("xchg", OP_REGVOP, OP_EAX, 0), E("xchg", OP_REGVOP, OP_EAX, 0),
    E("xchg", OP_REGVOP, OP_EAX, 0), E("xchg", OP_REGVOP, OP_EAX, 0),
    E("cwde", 0, 0, 0), ES("cdq", 0, 0, 0, 3), E("call", OP_FAR, 0, 0), E("wait", 0, 0, 0),
    ES("pushfd", 0, 0, 0, 1), ES("popfd", 0, 0, 0, 1), E("sahf", 0, 0, 0), E("lahf", 0, 0, 0),
    // 0xA0
    E("mov", OP_AL, OP_MOFFS8, 0), E("mov", OP_EAX, OP_MOFFSV, 0), E("mov", OP_MOFFS8, OP_AL, 0),
    E("mov", OP_MOFFSV, OP_EAX, 0),
    E("movsb", OP_STRB_DI, OP_STRB_SI, 0), ES("movsd", OP_STRV_DI, OP_STRV_SI, 0, 2),
    E("cmpsb", OP_STRB_SI, OP_STRB_DI, 0), ES("cmpsd", OP_STRV_SI, OP_STRV_DI, 0, 2),
    E("test", OP_AL, OP_IB, 0), E("test", OP_EAX, OP_IV, 0), E("stosb", OP_STRB_DI, OP_AL, 0),
    ES("stosd", OP_STRV_DI, OP_EAX, 0, 2), E("lodsb", OP_AL, OP_STRB_SI, 0), ES("lodsd", OP_EAX, OP_STRV_SI, 0, 2),
    E("scasb", OP_AL, OP_STRB_DI, 0), ES("scasd", OP_EAX, OP_STRV_DI, 0, 2),
    // 0xB0
    X8(E("mov", OP_REG8OP, OP_IB, 0)), X8(E("mov", OP_REGVOP, OP_IMM64, 0)),
    // 0xC0
    EG(2, OP_RM8, OP_IB, 0), EG(2, OP_RMV, OP_IB, 0), E("ret", OP_IW, 0, 0), E("ret", 0, 0, 0),
    E("les", OP_RV, OP_RMV, 0), E("lds", OP_RV, OP_RMV, 0), E("mov", OP_RM8, OP_IB, 0), E("mov", OP_RMV, OP_IV, 0),
    E("enter", OP_IW, OP_IB, 0), E("leave", 0, 0, 0), E("retf", OP_IW, 0, 0), E("retf", 0, 0, 0),
    E("int", OP_THREE, 0, 0), E("int", OP_IB, 0, 0), E("into", 0, 0, 0), E("iret", 0, 0, 0),
    // 0xD0
    EG(2, OP_RM8, OP_ONE, 0), EG(2, OP_RMV, OP_ONE, 0), EG(2, OP_RM8, OP_CL, 0), EG(2, OP_RMV, OP_CL, 0),
    E("aam", OP_IB, 0, 0), E("aad", OP_IB, 0, 0), N, E("xlat", 0, 0, 0),
    EG(13, OP_RM32, 0, 0), EG(14, OP_RM32, 0, 0), EG(15, OP_RM32, 0, 0), EG(16, OP_RM32, 0, 0),
    EG(17, OP_RM32, 0, 0), EG(18, OP_RM32, 0, 0), EG(19, OP_RM32, 0, 0), EG(20, OP_RM32, 0, 0),
    // 0xE0
    E("loopnz", OP_J8, 0, 0), E("loopz", OP_J8, 0, 0), E("loop", OP_J8, 0, 0), E("jecxz", OP_J8, 0, 0),
    E("in", OP_AL, OP_IB, 0), E("in", OP_EAX, OP_IB, 0), E("out", OP_IB, OP_AL, 0), E("out", OP_IB, OP_EAX, 0),
    E("call", OP_JV, 0, 0), E("jmp", OP_JV, 0, 0), E("jmp", OP_FAR, 0, 0), E("jmp", OP_J8, 0, 0),
    E("in", OP_AL, OP_DX, 0), E("in", OP_EAX, OP_DX, 0), E("out", OP_DX, OP_AL, 0), E("out", OP_DX, OP_EAX, 0),
    // 0xF0
    EK("lock", 10), N, EK("repne", 10), EK("rep", 10), E("hlt", 0, 0, 0), E("cmc", 0, 0, 0),
    EG(3, OP_RM8, 0, 0), EG(3, OP_RMV, 0, 0),
    E("clc", 0, 0, 0), E("stc", 0, 0, 0), E("cli", 0, 0, 0), E("sti", 0, 0, 0), E("cld", 0, 0, 0),
    E("std", 0, 0, 0), EG(4, OP_RM8, 0, 0), EG(5, OP_RMV, 0, 0),
};

// Indexed by the byte after 0x0F. 0x0F 0xB6 0xC1 finds "movzx" with OP_RV, OP_RM8: the destination
// follows the operand size while the source stays a byte, giving "movzx eax,cl" in 32-bit code. An
// N here may still be a real instruction: x86_sse names many of them, and x86_twoByteTail gives
// the length of the rest, so 0xC2 takes a ModRM operand and one immediate byte. X86_3DNOW at 0x0F
// is a marker for the whole descriptor; it has to be compared before any field is extracted, as
// its group field would read 63, beyond the last group.
const x86_opcodet x86_twoByte[256] = {
    // 0x00
    EG(6, OP_RM16, 0, 0), EG(7, OP_RMV, 0, 0), E("lar", OP_RV, OP_RM16, 0), E("lsl", OP_RV, OP_RM16, 0), N,
    E("syscall", 0, 0, 0), E("clts", 0, 0, 0), E("sysret", 0, 0, 0), E("invd", 0, 0, 0), E("wbinvd", 0, 0, 0), N,
    E("ud2", 0, 0, 0), N, EG(21, OP_RMV, 0, 0), E("femms", 0, 0, 0), {nullptr, X86_3DNOW},
    // 0x10
    N, N, N, N, N, N, N, N, EG(23, OP_RMV, 0, 0), E("nop", OP_RMV, 0, 0), E("nop", OP_RMV, 0, 0),
    E("nop", OP_RMV, 0, 0), E("nop", OP_RMV, 0, 0), E("nop", OP_RMV, 0, 0), E("nop", OP_RMV, 0, 0),
    E("nop", OP_RMV, 0, 0),
    // 0x20
    E("mov", OP_R32RM, OP_CR, 0), E("mov", OP_R32RM, OP_DR, 0), E("mov", OP_CR, OP_R32RM, 0),
    E("mov", OP_DR, OP_R32RM, 0), N, N, N, N, N, N, N, N, N, N, N, N,
    // 0x30
    E("wrmsr", 0, 0, 0), E("rdtsc", 0, 0, 0), E("rdmsr", 0, 0, 0), E("rdpmc", 0, 0, 0), E("sysenter", 0, 0, 0),
    E("sysexit", 0, 0, 0), N, N, N, N, N, N, N, N, N, N,
    // 0x40
    CC2("cmov", OP_RV, OP_RMV),
    // 0x50
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
    // 0x60
    MMX("punpcklbw"), MMX("punpcklwd"), MMX("punpckldq"), MMX("packsswb"), MMX("pcmpgtb"), MMX("pcmpgtw"),
    MMX("pcmpgtd"), MMX("packuswb"), MMX("punpckhbw"), MMX("punpckhwd"), MMX("punpckhdq"), MMX("packssdw"), N, N,
    E("movd", OP_MMR, OP_RMDQ, 0), E("movq", OP_MMR, OP_MMM, 0),
    // 0x70
    E("pshufw", OP_MMR, OP_MMM, OP_IB), EG(10, OP_MMRM, OP_IBAFTER, 0), EG(11, OP_MMRM, OP_IBAFTER, 0),
    EG(12, OP_MMRM, OP_IBAFTER, 0), MMX("pcmpeqb"), MMX("pcmpeqw"), MMX("pcmpeqd"), E("emms", 0, 0, 0), N, N, N, N,
    N, N, E("movd", OP_RMDQ, OP_MMR, 0), E("movq", OP_MMM, OP_MMR, 0),
    // 0x80
    CC("j", OP_JV),
    // 0x90
    CC("set", OP_RM8),
    // 0xA0
    E("push", OP_FS, 0, 0), E("pop", OP_FS, 0, 0), E("cpuid", 0, 0, 0), E("bt", OP_RMV, OP_RV, 0),
    E("shld", OP_RMV, OP_RV, OP_IB), E("shld", OP_RMV, OP_RV, OP_CL), N, N, E("push", OP_GS, 0, 0),
    E("pop", OP_GS, 0, 0), E("rsm", 0, 0, 0), E("bts", OP_RMV, OP_RV, 0), E("shrd", OP_RMV, OP_RV, OP_IB),
    E("shrd", OP_RMV, OP_RV, OP_CL), EG(22, 0, 0, 0), E("imul", OP_RV, OP_RMV, 0),
    // 0xB0
    E("cmpxchg", OP_RM8, OP_R8, 0), E("cmpxchg", OP_RMV, OP_RV, 0), E("lss", OP_RV, OP_RMV, 0),
    E("btr", OP_RMV, OP_RV, 0), E("lfs", OP_RV, OP_RMV, 0), E("lgs", OP_RV, OP_RMV, 0), E("movzx", OP_RV, OP_RM8, 0),
    E("movzx", OP_RV, OP_RM16, 0), N, E("invalid", 0, 0, 0), EG(8, OP_RMV, OP_IB, 0), E("btc", OP_RMV, OP_RV, 0),
    E("bsf", OP_RV, OP_RMV, 0), E("bsr", OP_RV, OP_RMV, 0), E("movsx", OP_RV, OP_RM8, 0),
    E("movsx", OP_RV, OP_RM16, 0),
    // 0xC0
    E("xadd", OP_RM8, OP_R8, 0), E("xadd", OP_RMV, OP_RV, 0), N, N, E("pinsrw", OP_MMR, OP_RM32, OP_IB),
    E("pextrw", OP_RV, OP_MMM, OP_IB), N, EG(9, OP_RMV, 0, 0), X8(E("bswap", OP_REGVOP, 0, 0)),
    // 0xD0
    N, MMX("psrlw"), MMX("psrld"), MMX("psrlq"), MMX("paddq"), MMX("pmullw"), N, E("pmovmskb", OP_RV, OP_MMM, 0),
    MMX("psubusb"), MMX("psubusw"), MMX("pminub"), MMX("pand"), MMX("paddusb"), MMX("paddusw"), MMX("pmaxub"),
    MMX("pandn"),
    // 0xE0
    MMX("pavgb"), MMX("psraw"), MMX("psrad"), MMX("pavgw"), MMX("pmulhuw"), MMX("pmulhw"), N,
    E("movntq", OP_MMM, OP_MMR, 0), MMX("psubsb"), MMX("psubsw"), MMX("pminsw"), MMX("por"), MMX("paddsb"),
    MMX("paddsw"), MMX("pmaxsw"), MMX("pxor"),
    // 0xF0
    N, MMX("psllw"), MMX("pslld"), MMX("psllq"), MMX("pmuludq"), MMX("pmaddwd"), MMX("psadbw"),
    E("maskmovq", OP_MMR, OP_MMM, 0), MMX("psubb"), MMX("psubw"), MMX("psubd"), MMX("psubq"), MMX("paddb"),
    MMX("paddw"), MMX("paddd"), N,
};

// Two-byte opcodes without a (covered) meaning that still carry a ModRM operand (1) and an 8-bit
// immediate (2): SSE, SSE2/3, VMX and the three-byte escapes 0x38 and 0x3A.
const uint8_t x86_twoByteTail[256] = {
    // 0x00: 0x0D prefetch group handled by its entry
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0,
    0, 0, 2, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};

// The first index is the group number from the opcode's entry, the second the ModRM reg field
// (bits 3–5). 0x83 0xEC has reg 5 and group 1, so it is "sub" on esp. Operands normally come from
// the opcode's entry and are zero here. Group 3 is the exception: "test" adds an immediate in the
// second slot, because 0xF6 and 0xF7 take one for reg 0 and 1 but not for "not", "neg" and the
// others. An immediate in the opcode's entry would make those swallow bytes of the next
// instruction. The order of the rows must match the numbers used in EG.
const x86_opcodet x86_groups[24][8] = {
    {N, N, N, N, N, N, N, N},
    // 1 immediate arithmetic
    {E("add", 0, 0, 0), E("or", 0, 0, 0), E("adc", 0, 0, 0), E("sbb", 0, 0, 0), E("and", 0, 0, 0),
     E("sub", 0, 0, 0), E("xor", 0, 0, 0), E("cmp", 0, 0, 0)},
    // 2 shifts and rotates
    {E("rol", 0, 0, 0), E("ror", 0, 0, 0), E("rcl", 0, 0, 0), E("rcr", 0, 0, 0), E("shl", 0, 0, 0),
     E("shr", 0, 0, 0), E("sal", 0, 0, 0), E("sar", 0, 0, 0)},
    // 3 test (immediate by the opcode's width bit) … idiv
    {E("test", 0, OP_IBV, 0), E("test", 0, OP_IBV, 0), E("not", 0, 0, 0), E("neg", 0, 0, 0), E("mul", 0, 0, 0),
     E("imul", 0, 0, 0), E("div", 0, 0, 0), E("idiv", 0, 0, 0)},
    // 4 byte inc/dec
    {E("inc", 0, 0, 0), E("dec", 0, 0, 0), N, N, N, N, N, N},
    // 5
    {E("inc", 0, 0, 0), E("dec", 0, 0, 0), E("call", 0, 0, 0), E("call far", 0, 0, 0), E("jmp", 0, 0, 0),
     E("jmp far", 0, 0, 0), E("push", 0, 0, 0), N},
    // 6 system table instructions
    {E("sldt", 0, 0, 0), E("str", 0, 0, 0), E("lldt", 0, 0, 0), E("ltr", 0, 0, 0), E("verr", 0, 0, 0),
     E("verw", 0, 0, 0), N, N},
    // 7 descriptor table instructions
    {E("sgdt", 0, 0, 0), E("sidt", 0, 0, 0), E("lgdt", 0, 0, 0), E("lidt", 0, 0, 0), E("smsw", 0, 0, 0), N,
     E("lmsw", 0, 0, 0), E("invlpg", 0, 0, 0)},
    // 8 bit tests with an immediate
    {N, N, N, N, E("bt", 0, 0, 0), E("bts", 0, 0, 0), E("btr", 0, 0, 0), E("btc", 0, 0, 0)},
    // 9
    {N, E("cmpxchg8b", 0, 0, 0), N, N, N, N, N, N},
    // 10–12 MMX shifts by an immediate
    {N, N, E("psrlw", 0, 0, 0), N, E("psraw", 0, 0, 0), N, E("psllw", 0, 0, 0), N},
    {N, N, E("psrld", 0, 0, 0), N, E("psrad", 0, 0, 0), N, E("pslld", 0, 0, 0), N},
    {N, N, E("psrlq", 0, 0, 0), N, N, N, E("psllq", 0, 0, 0), N},
    // 13–20 x87 memory forms of 0xD8 … 0xDF
    {E("fadd", 0, 0, 0), E("fmul", 0, 0, 0), E("fcom", 0, 0, 0), E("fcomp", 0, 0, 0), E("fsub", 0, 0, 0),
     E("fsubr", 0, 0, 0), E("fdiv", 0, 0, 0), E("fdivr", 0, 0, 0)},
    {E("fld", 0, 0, 0), N, E("fst", 0, 0, 0), E("fstp", 0, 0, 0), E("fldenv", 0, 0, 0), E("fldcw", 0, 0, 0),
     E("fstenv", 0, 0, 0), E("fstcw", 0, 0, 0)},
    {E("fiadd", 0, 0, 0), E("fimul", 0, 0, 0), E("ficom", 0, 0, 0), E("ficomp", 0, 0, 0), E("fisub", 0, 0, 0),
     E("fisubr", 0, 0, 0), E("fidiv", 0, 0, 0), E("fidivr", 0, 0, 0)},
    {E("fild", 0, 0, 0), E("fisttp", 0, 0, 0), E("fist", 0, 0, 0), E("fistp", 0, 0, 0), N, E("fld", 0, 0, 0), N,
     E("fstp", 0, 0, 0)},
    {E("fadd", 0, 0, 0), E("fmul", 0, 0, 0), E("fcom", 0, 0, 0), E("fcomp", 0, 0, 0), E("fsub", 0, 0, 0),
     E("fsubr", 0, 0, 0), E("fdiv", 0, 0, 0), E("fdivr", 0, 0, 0)},
    {E("fld", 0, 0, 0), E("fisttp", 0, 0, 0), E("fst", 0, 0, 0), E("fstp", 0, 0, 0), E("frstor", 0, 0, 0), N,
     E("fsave", 0, 0, 0), E("fstsw", 0, 0, 0)},
    {E("fiadd", 0, 0, 0), E("fimul", 0, 0, 0), E("ficom", 0, 0, 0), E("ficomp", 0, 0, 0), E("fisub", 0, 0, 0),
     E("fisubr", 0, 0, 0), E("fidiv", 0, 0, 0), E("fidivr", 0, 0, 0)},
    {E("fild", 0, 0, 0), E("fisttp", 0, 0, 0), E("fist", 0, 0, 0), E("fistp", 0, 0, 0), E("fbld", 0, 0, 0),
     E("fild", 0, 0, 0), E("fbstp", 0, 0, 0), E("fistp", 0, 0, 0)},
    // 21 3DNow! prefetches
    {E("prefetch", 0, 0, 0), E("prefetchw", 0, 0, 0), E("prefetch", 0, 0, 0), E("prefetch", 0, 0, 0),
     E("prefetch", 0, 0, 0), E("prefetch", 0, 0, 0), E("prefetch", 0, 0, 0), E("prefetch", 0, 0, 0)},
    // 22 fences (register forms; the memory forms are picked by the decoder)
    {N, N, N, N, N, E("lfence", 0, 0, 0), E("mfence", 0, 0, 0), E("sfence", 0, 0, 0)},
    // 23
    {E("prefetchnta", 0, 0, 0), E("prefetcht0", 0, 0, 0), E("prefetcht1", 0, 0, 0), E("prefetcht2", 0, 0, 0), N, N,
     N, N},
};

// Eight encodings with one mnemonic that differ only in the stack register. The texts stay null,
// so a non-null name is the sign to use the format.
#define ROW(name, format) {name, format, {}}
// Eight separate instructions chosen by the low three bits of the ModRM byte. The null name sends
// the decoder to the texts, each of which is printed whole.
#define LIST(a, b, c, d, e, f, g, h) {nullptr, nullptr, {a, b, c, d, e, f, g, h}}
// No instruction in the whole row. Unlike in LIST, the texts are null pointers, so the pointer has
// to be tested before its characters are read.
#define NONE {nullptr, nullptr, {}}
// The destination comes first, as in the Intel notation: the result goes to st(0). The single %d
// takes the low three bits of the ModRM byte.
#define ST0_STI "st(0),st(%d)"
// The reverse direction, with the result in the numbered register. The popping forms of 0xDE need
// this one, since st(0) is gone after them.
#define STI_ST0 "st(%d),st(0)"
// For instructions with one written operand; the part that st(0) plays in "fcom" or "fst" is
// implied.
#define STI "st(%d)"

// Used when the ModRM byte is 0xC0 or above, where an x87 opcode has no memory operand. The row is
// (opcode − 0xD8) * 8 + reg field. 0xD9 0xE8 has reg 5 and low bits 0, so row 8 + 5 = 13, a LIST
// whose first text is "fld1". 0xD8 0xC1 is row 0 with low bits 1 and gives "fadd" with
// "st(0),st(1)". The subtract and divide rows of 0xDC and 0xDE have the reversed form first, the
// other way round from 0xD8; this is how the processor encodes them and must not be evened out.
// "fstsw" holds its operand in the text itself, tab included.
const x86_fpurowt x86_fpuRows[64] = {
    // 0xD8
    ROW("fadd", ST0_STI), ROW("fmul", ST0_STI), ROW("fcom", STI), ROW("fcomp", STI), ROW("fsub", ST0_STI),
    ROW("fsubr", ST0_STI), ROW("fdiv", ST0_STI), ROW("fdivr", ST0_STI),
    // 0xD9
    ROW("fld", STI), ROW("fxch", STI), LIST("fnop", "", "", "", "", "", "", ""), NONE,
    LIST("fchs", "fabs", "", "", "ftst", "fxam", "", ""), LIST("fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", ""),
    LIST("f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp"),
    LIST("fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"),
    // 0xDA
    ROW("fcmovb", ST0_STI), ROW("fcmove", ST0_STI), ROW("fcmovbe", ST0_STI), ROW("fcmovu", ST0_STI), NONE,
    LIST("", "fucompp", "", "", "", "", "", ""), NONE, NONE,
    // 0xDB
    ROW("fcmovnb", ST0_STI), ROW("fcmovne", ST0_STI), ROW("fcmovnbe", ST0_STI), ROW("fcmovnu", ST0_STI),
    LIST("", "", "fclex", "finit", "", "", "", ""), ROW("fucomi", ST0_STI), ROW("fcomi", ST0_STI), NONE,
    // 0xDC
    ROW("fadd", STI_ST0), ROW("fmul", STI_ST0), NONE, NONE, ROW("fsubr", STI_ST0), ROW("fsub", STI_ST0),
    ROW("fdivr", STI_ST0), ROW("fdiv", STI_ST0),
    // 0xDD
    ROW("ffree", STI), NONE, ROW("fst", STI), ROW("fstp", STI), ROW("fucom", STI), ROW("fucomp", STI), NONE, NONE,
    // 0xDE
    ROW("faddp", STI_ST0), ROW("fmulp", STI_ST0), NONE, LIST("", "fcompp", "", "", "", "", "", ""),
    ROW("fsubrp", STI_ST0), ROW("fsubp", STI_ST0), ROW("fdivrp", STI_ST0), ROW("fdivp", STI_ST0),
    // 0xDF
    NONE, NONE, NONE, NONE, LIST("fstsw\tax", "", "", "", "", "", "", ""), ROW("fucomip", ST0_STI),
    ROW("fcomip", ST0_STI), NONE,
};

// All of these instructions share one operand shape, so only the suffix and the mnemonic vary.
#define NOW(suffix, name) {suffix, {name, X86_OPS(OP_MMR, OP_MMM, 0)}}
// The suffix byte stands after the ModRM operand, so the operand must be measured before the
// mnemonic can be found: 0x0F 0x0F 0xC1 0x9E is "pfadd" on mm0 and mm1, with 0x9E as its last
// byte. The header declares the array without a size and no count is exported, so a search ends at
// the entry with the null name. That entry must stay last, and new ones go before it.
const x86_3dnowt x86_3dnow[] = {
    NOW(0x0D, "pi2fd"),    NOW(0x1D, "pf2id"),    NOW(0x90, "pfcmpge"),  NOW(0x94, "pfmin"),
    NOW(0x96, "pfrcp"),    NOW(0x97, "pfrsqrt"),  NOW(0x9A, "pfsub"),    NOW(0x9E, "pfadd"),
    NOW(0xA0, "pfcmpgt"),  NOW(0xA4, "pfmax"),    NOW(0xA6, "pfrcpit1"), NOW(0xA7, "pfrsqit1"),
    NOW(0xAA, "pfsubr"),   NOW(0xAE, "pfacc"),    NOW(0xB0, "pfcmpeq"),  NOW(0xB4, "pfmul"),
    NOW(0xB6, "pfrcpit2"), NOW(0xB7, "pmulhrw"),  NOW(0xBF, "pavgusb"),  {0, {nullptr, 0}},
};

// SSE and SSE2 forms (64-bit mode). The 0x66 forms of the MMX operations are derived from the
// two-byte map (xmm for mm); only the ones with other names or operands are listed here.
#define X(name, a, b, c) {name, X86_OPS(a, b, c)}
// An operation that has all four forms. The order is that of the mandatory prefixes: none is
// packed single, 0x66 packed double, 0xF3 scalar single and 0xF2 scalar double. PS4(0x58, "add")
// thus shows 0xF2 0x0F 0x58 as "addsd".
#define PS4(op, name)                                                                                     \
    {op,                                                                                                  \
     {X(name "ps", OP_XMMR, OP_XMMRM, 0), X(name "pd", OP_XMMR, OP_XMMRM, 0), X(name "ss", OP_XMMR, OP_XMMRM, 0), \
      X(name "sd", OP_XMMR, OP_XMMRM, 0)}}
// For operations on the packed forms alone, here the bitwise ones; the scalar prefixes have no
// instruction and get N.
#define PS2(op, name) {op, {X(name "ps", OP_XMMR, OP_XMMRM, 0), X(name "pd", OP_XMMR, OP_XMMRM, 0), N, N}}
// One entry per opcode, found by its opcode field and not by position; the form is then picked by
// mandatory prefix. An N form doesn't mean that the bytes are undefined: 0xBC has only "tzcnt"
// under 0xF3, and without that prefix it is the "bsf" of x86_twoByte. The prefix can also reverse
// the direction: 0x7E stores the xmm register under 0x66 but loads it under 0xF3, so the operand
// order must be checked for each form. Loads and stores mostly come as neighbouring opcodes, such
// as 0x28 and 0x29 for "movaps".
const x86_ssesett x86_sse[] = {
    {0x10, {X("movups", OP_XMMR, OP_XMMRM, 0), X("movupd", OP_XMMR, OP_XMMRM, 0), X("movss", OP_XMMR, OP_XMMRM, 0),
            X("movsd", OP_XMMR, OP_XMMRM, 0)}},
    {0x11, {X("movups", OP_XMMRM, OP_XMMR, 0), X("movupd", OP_XMMRM, OP_XMMR, 0), X("movss", OP_XMMRM, OP_XMMR, 0),
            X("movsd", OP_XMMRM, OP_XMMR, 0)}},
    {0x12, {X("movlps", OP_XMMR, OP_XMMRM, 0), X("movlpd", OP_XMMR, OP_XMMRM, 0),
            X("movsldup", OP_XMMR, OP_XMMRM, 0), X("movddup", OP_XMMR, OP_XMMRM, 0)}},
    {0x13, {X("movlps", OP_XMMRM, OP_XMMR, 0), X("movlpd", OP_XMMRM, OP_XMMR, 0), N, N}},
    {0x14, {X("unpcklps", OP_XMMR, OP_XMMRM, 0), X("unpcklpd", OP_XMMR, OP_XMMRM, 0), N, N}},
    {0x15, {X("unpckhps", OP_XMMR, OP_XMMRM, 0), X("unpckhpd", OP_XMMR, OP_XMMRM, 0), N, N}},
    {0x16, {X("movhps", OP_XMMR, OP_XMMRM, 0), X("movhpd", OP_XMMR, OP_XMMRM, 0),
            X("movshdup", OP_XMMR, OP_XMMRM, 0), N}},
    {0x17, {X("movhps", OP_XMMRM, OP_XMMR, 0), X("movhpd", OP_XMMRM, OP_XMMR, 0), N, N}},
    {0x28, {X("movaps", OP_XMMR, OP_XMMRM, 0), X("movapd", OP_XMMR, OP_XMMRM, 0), N, N}},
    {0x29, {X("movaps", OP_XMMRM, OP_XMMR, 0), X("movapd", OP_XMMRM, OP_XMMR, 0), N, N}},
    {0x2A, {X("cvtpi2ps", OP_XMMR, OP_MMM, 0), X("cvtpi2pd", OP_XMMR, OP_MMM, 0), X("cvtsi2ss", OP_XMMR, OP_RMDQ, 0),
            X("cvtsi2sd", OP_XMMR, OP_RMDQ, 0)}},
    {0x2B, {X("movntps", OP_XMMRM, OP_XMMR, 0), X("movntpd", OP_XMMRM, OP_XMMR, 0), N, N}},
    {0x2C, {X("cvttps2pi", OP_MMR, OP_XMMRM, 0), X("cvttpd2pi", OP_MMR, OP_XMMRM, 0),
            X("cvttss2si", OP_RDQ, OP_XMMRM, 0), X("cvttsd2si", OP_RDQ, OP_XMMRM, 0)}},
    {0x2D, {X("cvtps2pi", OP_MMR, OP_XMMRM, 0), X("cvtpd2pi", OP_MMR, OP_XMMRM, 0), X("cvtss2si", OP_RDQ, OP_XMMRM, 0),
            X("cvtsd2si", OP_RDQ, OP_XMMRM, 0)}},
    {0x2E, {X("ucomiss", OP_XMMR, OP_XMMRM, 0), X("ucomisd", OP_XMMR, OP_XMMRM, 0), N, N}},
    {0x2F, {X("comiss", OP_XMMR, OP_XMMRM, 0), X("comisd", OP_XMMR, OP_XMMRM, 0), N, N}},
    {0x50, {X("movmskps", OP_RDQ, OP_XMMRMR, 0), X("movmskpd", OP_RDQ, OP_XMMRMR, 0), N, N}},
    PS4(0x51, "sqrt"),
    {0x52, {X("rsqrtps", OP_XMMR, OP_XMMRM, 0), N, X("rsqrtss", OP_XMMR, OP_XMMRM, 0), N}},
    {0x53, {X("rcpps", OP_XMMR, OP_XMMRM, 0), N, X("rcpss", OP_XMMR, OP_XMMRM, 0), N}},
    PS2(0x54, "and"), PS2(0x55, "andn"), PS2(0x56, "or"), PS2(0x57, "xor"), PS4(0x58, "add"), PS4(0x59, "mul"),
    {0x5A, {X("cvtps2pd", OP_XMMR, OP_XMMRM, 0), X("cvtpd2ps", OP_XMMR, OP_XMMRM, 0),
            X("cvtss2sd", OP_XMMR, OP_XMMRM, 0), X("cvtsd2ss", OP_XMMR, OP_XMMRM, 0)}},
    {0x5B, {X("cvtdq2ps", OP_XMMR, OP_XMMRM, 0), X("cvtps2dq", OP_XMMR, OP_XMMRM, 0),
            X("cvttps2dq", OP_XMMR, OP_XMMRM, 0), N}},
    PS4(0x5C, "sub"), PS4(0x5D, "min"), PS4(0x5E, "div"), PS4(0x5F, "max"),
    {0x6C, {N, X("punpcklqdq", OP_XMMR, OP_XMMRM, 0), N, N}},
    {0x6D, {N, X("punpckhqdq", OP_XMMR, OP_XMMRM, 0), N, N}},
    {0x6E, {N, X("movd", OP_XMMR, OP_RMDQ, 0), N, N}},
    {0x6F, {N, X("movdqa", OP_XMMR, OP_XMMRM, 0), X("movdqu", OP_XMMR, OP_XMMRM, 0), N}},
    {0x70, {N, X("pshufd", OP_XMMR, OP_XMMRM, OP_IB), X("pshufhw", OP_XMMR, OP_XMMRM, OP_IB),
            X("pshuflw", OP_XMMR, OP_XMMRM, OP_IB)}},
    {0x7C, {N, X("haddpd", OP_XMMR, OP_XMMRM, 0), N, X("haddps", OP_XMMR, OP_XMMRM, 0)}},
    {0x7D, {N, X("hsubpd", OP_XMMR, OP_XMMRM, 0), N, X("hsubps", OP_XMMR, OP_XMMRM, 0)}},
    {0x7E, {N, X("movd", OP_RMDQ, OP_XMMR, 0), X("movq", OP_XMMR, OP_XMMRM, 0), N}},
    {0x7F, {N, X("movdqa", OP_XMMRM, OP_XMMR, 0), X("movdqu", OP_XMMRM, OP_XMMR, 0), N}},
    {0xB8, {N, N, X("popcnt", OP_RV, OP_RMV, 0), N}},
    {0xBC, {N, N, X("tzcnt", OP_RV, OP_RMV, 0), N}},
    {0xBD, {N, N, X("lzcnt", OP_RV, OP_RMV, 0), N}},
    {0xC2, {X("cmpps", OP_XMMR, OP_XMMRM, OP_IB), X("cmppd", OP_XMMR, OP_XMMRM, OP_IB),
            X("cmpss", OP_XMMR, OP_XMMRM, OP_IB), X("cmpsd", OP_XMMR, OP_XMMRM, OP_IB)}},
    {0xC3, {X("movnti", OP_RMV, OP_RV, 0), N, N, N}},
    {0xC6, {X("shufps", OP_XMMR, OP_XMMRM, OP_IB), X("shufpd", OP_XMMR, OP_XMMRM, OP_IB), N, N}},
    {0xD0, {N, X("addsubpd", OP_XMMR, OP_XMMRM, 0), N, X("addsubps", OP_XMMR, OP_XMMRM, 0)}},
    {0xD6, {N, X("movq", OP_XMMRM, OP_XMMR, 0), X("movq2dq", OP_XMMR, OP_MMM, 0), X("movdq2q", OP_MMR, OP_XMMRM, 0)}},
    {0xE6, {N, X("cvttpd2dq", OP_XMMR, OP_XMMRM, 0), X("cvtdq2pd", OP_XMMR, OP_XMMRM, 0),
            X("cvtpd2dq", OP_XMMR, OP_XMMRM, 0)}},
    {0xE7, {N, X("movntdq", OP_XMMRM, OP_XMMR, 0), N, N}},
    {0xF0, {N, N, N, X("lddqu", OP_XMMR, OP_XMMRM, 0)}},
    {0xF7, {N, X("maskmovdqu", OP_XMMR, OP_XMMRM, 0), N, N}},
};
// Counted here because the size of the array is known only where it is defined; the header
// declares it without one. It counts opcodes, not forms, and follows the table when entries are
// added.
const int x86_sseCount = sizeof(x86_sse) / sizeof(x86_sse[0]);
// clang-format on
