// The disassembly view: instruction boundaries, report lines with routine names and the fault
// mark, and the owner-drawn list items.
#include "crash/dbg_write.h"
#include "crash/disasm_view.h"
#include "crash/symbols.h"

#include <gtest/gtest.h>

#include <png.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The address shown for the first code byte: the base 0x400000 given to dbg_useTable plus table
// offset 0x1000, so the first instruction falls on the first named routine.
const uintptr_t FIRST = 0x00401000;

// push ebp; mov ebp,esp; call 0x401010; leave; ret; int3 × 5; then at 0x401010: xor eax,eax; ret.
std::vector<uint8_t> sampleCode() {
    // The call's operand 8 counts from the next instruction, 0x401008, which gives 0x401010. The
    // six CC bytes fill 0x40100a to 0x40100f, so the target lies right behind them.
    std::vector<uint8_t> code = {0x55, 0x8B, 0xEC, 0xE8, 0x08, 0x00, 0x00, 0x00, 0xC9, 0xC3,
                                 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x33, 0xC0, 0xC3};
    // An x86 instruction has at most 15 bytes, so decoding one that starts inside the code stays
    // within the vector.
    code.resize(code.size() + 16, 0);
    return code;
}

class DisassemblyView : public ::testing::Test {
  protected:
    void SetUp() override {
        // Offsets are relative to the base below: 0x400000 + 0x1010 is the call target 0x401010,
        // which lets the report print a name there.
        table = dbg_buildTable({{0x1000, "CodeDisassemblyWindow::parse"}, {0x1010, "List::List"}},
                               {{0x1000, 0x20}}, 0x1020, DBG_BUILD_NUMBER);
        ASSERT_EQ(dbg_useTable(table.data(), table.size(), 0x400000), 1);
        code = sampleCode();
    }
    // The installed table is not tied to this fixture object, so it is withdrawn while the
    // member's bytes still exist.
    void TearDown() override { dbg_useTable(nullptr, 0, 0); }
    CodeDisassemblyWindow* make(uint32_t length) {
        // Shown address plus displacement gives the real one: 0x401003 leads to code.data() + 3.
        // The caller owns the returned object.
        const intptr_t displacement = reinterpret_cast<intptr_t>(code.data()) - static_cast<intptr_t>(FIRST);
        return new CodeDisassemblyWindow(code.data(), length, displacement, FIRST, DISASM_MODE32);
    }
    std::vector<uint8_t> table, code;
};

TEST_F(DisassemblyView, ReportLinesNameRoutinesAndMarkTheFault) {
    std::unique_ptr<CodeDisassemblyWindow> view(make(19));
    view->faultAddress = 0x401008;
    std::vector<std::string> lines;
    char text[DISASM_LINE_SIZE];
    // The cookie starts at 0 and each call returns the one for the next line. A returned 0 means
    // the end, and that call's text is not kept.
    for (int cookie = 0; (cookie = view->getInstruction(text, cookie));) lines.push_back(text);
    const std::vector<std::string> expected = {
        "CodeDisassemblyWindow::parse: \n00401000: push      ebp",
        "00401001: mov       ebp,esp",
        "00401003: call      List::List",
        "00401008: leave      <-- FAULT",
        "00401009: ret",
        "0040100a: int       3",
        "0040100b: int       3",
        "0040100c: int       3",
        "0040100d: int       3",
        "0040100e: int       3",
        "0040100f: int       3",
        "List::List: \n00401010: xor       eax,eax",
        "00401012: ret",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(view->lineCount, 13);

    // In the list box a routine's first line shows the name in place of the address, on one row
    // without the line break.
    view->lineText(0, text);
    EXPECT_STREQ(text, "CodeDisassemblyWindow::parse: push      ebp");
    view->lineText(1, text);
    EXPECT_STREQ(text, "00401001: mov       ebp,esp");
    view->lineText(13, text);
    EXPECT_STREQ(text, "");
}

TEST_F(DisassemblyView, BoundariesAreFoundOnceWithinTheLength) {
    // The last instruction may run into the zero bytes behind the window.
    std::unique_ptr<CodeDisassemblyWindow> partial(make(4));
    // The call starts at offset 3, inside the length of 4, so it counts although its operand lies
    // at offsets 4 to 7.
    EXPECT_EQ(partial->lineCount, 3);
    EXPECT_EQ(partial->lineAddress(2), 0x401003u);
    std::unique_ptr<CodeDisassemblyWindow> empty(make(0));
    char text[DISASM_LINE_SIZE];
    EXPECT_EQ(empty->getInstruction(text, 0), 0);

    // These one-byte instructions fill the view up to its line limit; a cookie equal to that limit
    // then ends the listing.
    std::vector<uint8_t> nops(3000, 0x90);
    nops.resize(nops.size() + 16, 0);
    CodeDisassemblyWindow many(nops.data(), 3000, 0, 0, DISASM_MODE64);
    EXPECT_EQ(many.lineCount, DISASM_LINES);
    EXPECT_EQ(many.getInstruction(text, DISASM_LINES), 0);
}

void writePng(const std::string& path, const disasm_surfacet& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, s.width, s.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pixels are 32-bit words with blue in the low byte, so little-endian memory holds B, G, R, A,
    // while PNG stores red first.
    png_set_bgr(png);
    png_write_info(png, info);
    // The pitch counts pixels, not bytes, because it is added to a 32-bit pixel pointer.
    for (int y = 0; y < s.height; ++y)
        png_write_row(png, reinterpret_cast<png_bytep>(s.pixels + y * s.pitch));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST_F(DisassemblyView, OwnerDrawnItems) {
    std::unique_ptr<CodeDisassemblyWindow> view(make(19));
    view->faultAddress = 0x401008;
    disasm_listboxt list{};
    view->DoInitListbox(&list);
    EXPECT_EQ(list.count, 13);

    disasm_measureitemt measure{ODT_LISTBOX, 0, 0};
    EXPECT_EQ(view->DoMeasureItem(&measure), 1);
    EXPECT_EQ(measure.itemHeight, DISASM_ITEM_HEIGHT);
    disasm_measureitemt button{4, 0, 0};
    EXPECT_EQ(view->DoMeasureItem(&button), 0);

    const int width = 320, height = 13 * DISASM_ITEM_HEIGHT;
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFFFFFFFFu);
    disasm_surfacet surface{pixels.data(), width, height, width};
    disasm_drawitemt focus{ODT_LISTBOX, 4, 0, &surface, 0, 0, width, DISASM_ITEM_HEIGHT};
    EXPECT_EQ(view->DoDrawItem(&focus), 0);
    for (int n = 0; n < 13; ++n) {
        disasm_drawitemt item{ODT_LISTBOX, ODA_DRAWENTIRE,         n,     &surface,
                              0,           n * DISASM_ITEM_HEIGHT, width, (n + 1) * DISASM_ITEM_HEIGHT};
        EXPECT_EQ(view->DoDrawItem(&item), 1);
    }
    writePng(BRISK_BINARY_DIR "/disasm_view.png", surface);

    auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
    // The fault line (item 3) is orange where no text is; the others keep their background.
    EXPECT_EQ(pixel(width - 1, 3 * DISASM_ITEM_HEIGHT), DISASM_FAULT_COLOUR);
    EXPECT_EQ(pixel(width - 1, 3 * DISASM_ITEM_HEIGHT + DISASM_ITEM_HEIGHT - 1), DISASM_FAULT_COLOUR);
    EXPECT_EQ(pixel(width - 1, 2 * DISASM_ITEM_HEIGHT), 0xFFFFFFFFu);
    // The background checks come before this skip, so they run even without a font.
    if (!list.font) GTEST_SKIP() << "no monospaced font file: text not drawn";
    // Dark means a blue byte below 0x80. The fault line's orange has blue 96 and would count as
    // dark itself, so a line with a plain background is measured.
    int dark = 0;
    for (int y = DISASM_ITEM_HEIGHT; y < 2 * DISASM_ITEM_HEIGHT; ++y)
        for (int x = 0; x < width; ++x) dark += (pixel(x, y) & 0xFF) < 0x80;
    EXPECT_GT(dark, 40) << "the second line has no dark text pixels";
}

} // namespace
