// Instruction texts and lengths of the x86 decoder: the 32-bit forms with their exact spacing,
// and the 64-bit extensions.
#include "crash/symbols.h"
#include "crash/x86.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The address each case's first byte is taken to have. Branch targets and rip-relative operands
// are counted from it: EB FE is two bytes long and jumps back by 2, so its text reads 401000, and
// 74 10 gives 401000 + 2 + 10 = 401012 in hex.
const uintptr_t BASE = 0x00401000;

struct decodedt {
    std::string text;
    int length;
};

// Decodes the one instruction at the start of bytes as if it lay at base. The decoder gets the
// distance from base to the buffer; subtracting it from a buffer address gives the address to
// print, so the texts do not depend on where the vector was allocated.
decodedt decode(const std::vector<uint8_t>& bytes, int mode, uintptr_t base = BASE) {
    std::vector<uint8_t> buffer(bytes);
    // The padding must be added before the displacement is taken, since resize may move the
    // buffer. It also keeps reads beyond a short case, such as the two bytes 0F B9, inside the
    // vector.
    buffer.resize(bytes.size() + 16, 0); // the zero bytes behind a captured window
    char text[DISASM_TEXT_SIZE];
    const intptr_t displacement = reinterpret_cast<intptr_t>(buffer.data()) - static_cast<intptr_t>(base);
    // The decoder returns a pointer to the first byte after the instruction, so its distance from
    // the buffer's start is the length.
    const uint8_t* end = disasm_inst(buffer.data(), displacement, text, mode);
    return {text, static_cast<int>(end - buffer.data())};
}

// One instruction and its exact text. The bytes must hold the whole instruction and no more,
// because their count is also the expected length.
struct textcaset {
    std::vector<uint8_t> bytes;
    const char* text;
};

void expectTexts(const std::vector<textcaset>& cases, int mode) {
    for (const textcaset& c : cases) {
        decodedt d = decode(c.bytes, mode);
        std::string hex;
        // The failure message shows the bytes in decimal: 8B appears as 139.
        for (uint8_t b : c.bytes) hex += " " + std::to_string(b);
        EXPECT_EQ(d.text, c.text) << "bytes" << hex;
        EXPECT_EQ(d.length, static_cast<int>(c.bytes.size())) << "bytes" << hex << " text " << d.text;
    }
}

class X86Text : public ::testing::Test {
  protected:
    // Runs before each test, so a table left in use by an earlier one cannot alter the expected
    // texts, which hold bare addresses such as 401012.
    void SetUp() override { dbg_useTable(nullptr, 0, 0); }
};

// Targets are relative to the end of the instruction: 0F 84 FA FF FF FF is six bytes long with a
// distance of -6 and leads back to 401000. With the 66 prefix the target is cut to 16 bits, so 66
// E9 FC FF, four bytes and -4, gives 1000 and not 401000.
TEST_F(X86Text, ThirtyTwoBitForms) {
    // A one-byte displacement is printed short and signed, as in [ebp-4]. A four-byte one has
    // eight digits after a SIB byte, [esp+00000010], but a leading 0 and an h without one,
    // [ebx+01000h]. The byte immediate of opcode 83 is sign-extended to the operand: 83 C4 F8
    // gives fffffff8, and fff8 with a 66 prefix.
    expectTexts(
        {
            {{0x55}, "push      ebp"},
            {{0x8B, 0x45, 0x08}, "mov       eax,[ebp+8]"},
            {{0x8B, 0x45, 0xFC}, "mov       eax,[ebp-4]"},
            {{0x8B, 0x84, 0x24, 0x10, 0x00, 0x00, 0x00}, "mov       eax,[esp+00000010]"},
            {{0x8B, 0x05, 0x00, 0x10, 0x40, 0x00}, "mov       eax,[000401000h]"},
            {{0x8B, 0x83, 0x00, 0x10, 0x00, 0x00}, "mov       eax,[ebx+01000h]"},
            {{0x8B, 0x04, 0x8D, 0x00, 0x10, 0x40, 0x00}, "mov       eax,[ecx*4+00401000]"},
            {{0x8B, 0x44, 0x8B, 0x04}, "mov       eax,[ebx+ecx*4+4]"},
            {{0x8B, 0x04, 0x25, 0x00, 0x10, 0x40, 0x00}, "mov       eax,[00401000]"},
            {{0x83, 0xC4, 0xF8}, "add       esp,fffffff8"},
            {{0x66, 0x83, 0xC4, 0xF8}, "add       sp,fff8"},
            {{0xD8, 0xC1}, "fadd\tst(0),st(1)"},
            {{0xDC, 0xC2}, "fadd\tst(2),st(0)"},
            {{0xD9, 0xC9}, "fxch\tst(1)"},
            {{0xD9, 0xE0}, "fchs"},
            {{0xD9, 0xE8}, "fld1"},
            {{0xDF, 0xE0}, "fstsw\tax"},
            {{0xD9, 0xD8}, "db\td9,d8"},
            {{0xDD, 0x45, 0x08}, "fld       [ebp+8]"},
            {{0x66, 0x50}, "push      ax"},
            {{0x60}, "pushad"},
            {{0x66, 0x60}, "pusha"},
            {{0x9C}, "pushfd"},
            {{0x66, 0x9D}, "popf"},
            {{0x99}, "cdq"},
            {{0x66, 0x99}, "cwd"},
            {{0x66, 0x98}, "cbw"},
            {{0xF3, 0xA5}, "rep movsd dword ptr [edi],dword ptr [esi]"},
            {{0x66, 0xA5}, "movsw     word ptr [edi],word ptr [esi]"},
            {{0xF3, 0xAA}, "rep stosb byte ptr [edi],al"},
            {{0x26, 0xAC}, "lodsb     al,es:byte ptr [esi]"},
            {{0xF0, 0x0F, 0xB1, 0x0A}, "lock cmpxchg [edx],ecx"},
            {{0x0F, 0x04}, "???"},
            {{0x0F, 0xB9}, "invalid"},
            {{0xCC}, "int       3"},
            {{0xCD, 0x80}, "int       80"},
            {{0x67, 0x8B, 0x00}, "mov       eax,<<16-bit addr>>"},
            {{0xB8, 0x78, 0x56, 0x34, 0x12}, "mov       eax,12345678"},
            {{0xB4, 0x05}, "mov       ah,05"},
            {{0x6A, 0xFF}, "push      ffffffff"},
            {{0xF7, 0xC1, 0x01, 0x00, 0x00, 0x00}, "test      ecx,00000001"},
            {{0xF6, 0x45, 0x08, 0x80}, "test      [ebp+8],80"},
            {{0xF7, 0xE1}, "mul       ecx"},
            {{0xC1, 0xE0, 0x04}, "shl       eax,04"},
            {{0xD1, 0xF8}, "sar       eax,1"},
            {{0x0F, 0xB6, 0x45, 0x08}, "movzx     eax,[ebp+8]"},
            {{0x0F, 0x44, 0xC1}, "cmovz     eax,ecx"},
            {{0x0F, 0x94, 0xC0}, "setz      al"},
            {{0x0F, 0xC8}, "bswap     eax"},
            {{0x0F, 0xA2}, "cpuid"},
            {{0x0F, 0x31}, "rdtsc"},
            {{0x0F, 0x20, 0xC0}, "mov       eax,cr0"},
            {{0x0F, 0x22, 0xD8}, "mov       cr3,eax"},
            {{0x8C, 0xD8}, "mov       ax,ds"},
            {{0x0F, 0xBA, 0xE0, 0x05}, "bt        eax,05"},
            {{0x0F, 0xC7, 0x0E}, "cmpxchg8b [esi]"},
            {{0x0F, 0x6F, 0xC1}, "movq      mm0,mm1"},
            {{0x0F, 0xEF, 0x45, 0x08}, "pxor      mm0,[ebp+8]"},
            {{0x0F, 0x71, 0xD1, 0x03}, "psrlw     mm1,3"},
            {{0x0F, 0x70, 0xC1, 0x1B}, "pshufw    mm0,mm1,1b"},
            {{0x0F, 0x0F, 0xC1, 0x9E}, "pfadd     mm0,mm1"},
            {{0x0F, 0x0F, 0x45, 0x08, 0xB4}, "pfmul     mm0,[ebp+8]"},
            {{0x0F, 0x0F, 0xC1, 0x01}, "???       mm0,mm1"},
            {{0x0F, 0x0E}, "femms"},
            {{0x0F, 0x0D, 0x08}, "prefetchw [eax]"},
            {{0x0F, 0x18, 0x00}, "prefetchnta [eax]"},
            {{0x0F, 0xAE, 0xF0}, "mfence"},
            {{0x0F, 0xE7, 0x07}, "movntq    [edi],mm0"},
            {{0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, "call      0008:12345678"},
            {{0xA1, 0x00, 0x10, 0x40, 0x00}, "mov       eax,dword ptr [00401000]"},
            {{0xA2, 0x00, 0x10, 0x40, 0x00}, "mov       byte ptr [00401000],al"},
            {{0xC2, 0x08, 0x00}, "ret       0008"},
            {{0xC8, 0x10, 0x00, 0x00}, "enter     0010,00"},
            {{0xEB, 0xFE}, "jmp       401000"},
            {{0x74, 0x10}, "jz        401012"},
            {{0xE8, 0x00, 0x00, 0x00, 0x00}, "call      401005"},
            {{0x0F, 0x84, 0xFA, 0xFF, 0xFF, 0xFF}, "jz        401000"},
            {{0x66, 0xE9, 0xFC, 0xFF}, "jmp       1000"},
            {{0xFF, 0x15, 0x00, 0x20, 0x40, 0x00}, "call      [000402000h]"},
            {{0xFF, 0xE0}, "jmp       eax"},
            {{0x8D, 0x4C, 0x24, 0x04}, "lea       ecx,[esp+4]"},
            {{0x64, 0xA1, 0x00, 0x00, 0x00, 0x00}, "mov       eax,dword ptr [00000000]"},
        },
        DISASM_MODE32);
}

// A rip-relative address counts from the end of the whole instruction, immediate included. C7 05
// with distance 10 and a four-byte immediate is ten bytes long, so it reads 401000 + a + 10 =
// 40101a in hex. The address therefore cannot be worked out before the immediate's size is known.
TEST_F(X86Text, SixtyFourBitForms) {
    expectTexts(
        {
            {{0x55}, "push      rbp"},
            {{0x41, 0x57}, "push      r15"},
            {{0x48, 0x89, 0xE5}, "mov       rbp,rsp"},
            {{0x48, 0x8B, 0x45, 0xF8}, "mov       rax,[rbp-8]"},
            {{0x4C, 0x8B, 0x44, 0x24, 0x08}, "mov       r8,[rsp+8]"},
            {{0x45, 0x31, 0xC0}, "xor       r8d,r8d"},
            {{0x40, 0x88, 0xF0}, "mov       al,sil"},
            {{0x41, 0x88, 0xC1}, "mov       r9b,al"},
            {{0x66, 0x41, 0x89, 0x07}, "mov       [r15],ax"},
            {{0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, "mov       rax,[000401017h]"},
            {{0xC7, 0x05, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, "mov       [00040101ah],00000001"},
            {{0x48, 0x8D, 0x3D, 0xF9, 0xFF, 0xFF, 0xFF}, "lea       rdi,[000401000h]"},
            {{0x4A, 0x8B, 0x04, 0xE0}, "mov       rax,[rax+r12*8]"},
            {{0x48, 0x8B, 0x80, 0xF0, 0xFF, 0xFF, 0xFF}, "mov       rax,[rax-010h]"},
            {{0x48, 0x8B, 0x84, 0xC8, 0xF0, 0xFF, 0xFF, 0xFF}, "mov       rax,[rax+rcx*8-00000010]"},
            {{0x41, 0x8B, 0x45, 0x00}, "mov       eax,[r13+0]"},
            {{0x48, 0x83, 0xEC, 0x18}, "sub       rsp,0000000000000018"},
            {{0x48, 0x83, 0xC4, 0xF8}, "add       rsp,fffffffffffffff8"},
            {{0x48, 0xB8, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, "mov       rax,1122334455667788"},
            {{0x48, 0xC7, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}, "mov       rax,ffffffffffffffff"},
            {{0x48, 0x63, 0xC7}, "movsxd    rax,edi"},
            {{0x0F, 0x05}, "syscall"},
            {{0x48, 0x99}, "cqo"},
            {{0x48, 0x98}, "cdqe"},
            {{0x98}, "cwde"},
            {{0xF3, 0x48, 0xAB}, "rep stosq qword ptr [rdi],rax"},
            {{0x9C}, "pushfq"},
            {{0xFF, 0xD0}, "call      rax"},
            {{0x41, 0xFF, 0xE3}, "jmp       r11"},
            {{0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, "jmp       [000401006h]"},
            {{0xFF, 0x74, 0x24, 0x08}, "push      [rsp+8]"},
            {{0xFF, 0xC0}, "inc       eax"},
            {{0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, "call      401000"},
            {{0xF3, 0x0F, 0x1E, 0xFA}, "endbr64"},
            {{0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, "nop       [rax+rax+0]"},
            {{0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00}, "nop       [rax+00h]"},
            {{0xF3, 0x0F, 0x10, 0x45, 0x08}, "movss     xmm0,[rbp+8]"},
            {{0xF2, 0x0F, 0x11, 0x4D, 0xF8}, "movsd     [rbp-8],xmm1"},
            {{0xF2, 0x44, 0x0F, 0x58, 0xC1}, "addsd     xmm8,xmm1"},
            {{0x0F, 0x28, 0xC1}, "movaps    xmm0,xmm1"},
            {{0x66, 0x0F, 0x28, 0xC1}, "movapd    xmm0,xmm1"},
            {{0x0F, 0x57, 0xC0}, "xorps     xmm0,xmm0"},
            {{0x66, 0x0F, 0xEF, 0xC0}, "pxor      xmm0,xmm0"},
            {{0x66, 0x0F, 0x6F, 0x05, 0x00, 0x00, 0x00, 0x00}, "movdqa    xmm0,[000401008h]"},
            {{0xF3, 0x0F, 0x6F, 0x07}, "movdqu    xmm0,[rdi]"},
            {{0x66, 0x48, 0x0F, 0x6E, 0xC7}, "movq      xmm0,rdi"},
            {{0x66, 0x0F, 0x7E, 0xC0}, "movd      eax,xmm0"},
            {{0xF3, 0x0F, 0x7E, 0xC1}, "movq      xmm0,xmm1"},
            {{0x66, 0x0F, 0xD6, 0x07}, "movq      [rdi],xmm0"},
            {{0xF2, 0x48, 0x0F, 0x2A, 0xC7}, "cvtsi2sd  xmm0,rdi"},
            {{0xF2, 0x0F, 0x2C, 0xC0}, "cvttsd2si eax,xmm0"},
            {{0xF3, 0x0F, 0x5A, 0xC0}, "cvtss2sd  xmm0,xmm0"},
            {{0x66, 0x0F, 0x2E, 0xC1}, "ucomisd   xmm0,xmm1"},
            {{0x0F, 0xC6, 0xC1, 0x44}, "shufps    xmm0,xmm1,44"},
            {{0x66, 0x0F, 0x70, 0xC1, 0x4E}, "pshufd    xmm0,xmm1,4e"},
            {{0x66, 0x0F, 0x73, 0xD8, 0x08}, "psrldq    xmm0,8"},
            {{0x66, 0x0F, 0x72, 0xE1, 0x02}, "psrad     xmm1,2"},
            {{0x66, 0x0F, 0xD7, 0xC0}, "pmovmskb  eax,xmm0"},
            {{0x66, 0x0F, 0x6C, 0xC1}, "punpcklqdq xmm0,xmm1"},
            {{0xF3, 0x48, 0x0F, 0xB8, 0xC7}, "popcnt    rax,rdi"},
            {{0xF3, 0x0F, 0xBC, 0xC7}, "tzcnt     eax,edi"},
            {{0x0F, 0xAE, 0x5C, 0x24, 0xFC}, "stmxcsr   [rsp-4]"},
            {{0xC5, 0xF8, 0x77}, "vzeroupper"},
            {{0xC5, 0xFD, 0x6F, 0x06}, "vmovdqa"},
            {{0xC4, 0xE2, 0x7D, 0x18, 0x05, 0x00, 0x00, 0x00, 0x00}, "???"},
            {{0x62, 0xF1, 0x7C, 0x48, 0x10, 0x06}, "vmovups"},
            {{0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x08}, "???"},
            {{0x66, 0x0F, 0x38, 0x00, 0xC1}, "???"},
            {{0x06}, "???"},
            {{0xD9, 0xE8}, "fld1"},
        },
        DISASM_MODE64);
}

// The decoder walks any bytes: every length is between 1 and 15 plus prefixes, and the text is a
// bounded, terminated string.
TEST_F(X86Text, AnyBytesGiveALineAndMoveForward) {
    // Instructions start only within the first 4096 bytes; the 16 zero bytes behind them are room
    // for one that begins at the very end.
    std::vector<uint8_t> bytes(4096 + 16);
    uint32_t x = 12345;
    for (size_t i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        // The fixed seed makes a failure repeat. Bits 16 to 23 are used because the lowest bits of
        // such a generator repeat after a few steps.
        bytes[i] = static_cast<uint8_t>(x >> 16);
    }
    for (int mode : {DISASM_MODE16, DISASM_MODE32, DISASM_MODE64}) {
        const uint8_t* p = bytes.data();
        while (p < bytes.data() + 4096) {
            char text[DISASM_TEXT_SIZE];
            // With a displacement of 0 the texts hold the buffer's own addresses, which can change
            // from run to run, so only their size is checked.
            const uint8_t* next = disasm_inst(p, 0, text, mode);
            // The walk ends only if each call moves on, so this has to be an ASSERT: with EXPECT,
            // a decoder that returned p would loop for ever.
            ASSERT_GT(next, p);
            // The limit matches the padding: an instruction starting at byte 4095 ends at 4111 at
            // the latest, inside the 4112 bytes.
            ASSERT_LE(next - p, 16);
            ASSERT_LT(std::string(text).size(), static_cast<size_t>(DISASM_TEXT_SIZE));
            p = next;
        }
    }
}

// Written out, 300 lock prefixes would take 1500 characters. The text has to stay within its size,
// yet begin with prefixes and end with the instruction's name, while the length counts all 300
// prefixes and the 90 behind them.
TEST_F(X86Text, LongPrefixRunsStayInsideTheText) {
    std::vector<uint8_t> bytes(300, 0xF0);
    bytes.push_back(0x90);
    bytes.resize(bytes.size() + 16, 0);
    // Eight bytes more than the decoder may use, filled with x below, so that a write just past
    // the limit lands in the test's own array and shows.
    char text[DISASM_TEXT_SIZE + 8];
    std::memset(text, 'x', sizeof(text));
    const uint8_t* end = disasm_inst(bytes.data(), 0, text, DISASM_MODE32);
    EXPECT_EQ(end - bytes.data(), 301);
    EXPECT_LT(std::strlen(text), static_cast<size_t>(DISASM_TEXT_SIZE));
    EXPECT_EQ(std::string(text).substr(0, 10), "lock lock ");
    EXPECT_EQ(std::string(text).substr(std::strlen(text) - 3), "nop");
    EXPECT_EQ(text[DISASM_TEXT_SIZE], 'x');
}

} // namespace
