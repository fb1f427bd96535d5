// The disassembly view: instruction boundaries, line texts, owner-drawn list items.
#include "crash/disasm_view.h"

#include "crash/hex.h"
#include "crash/textfont.h"

namespace {

// Bounded appends into a line of DISASM_LINE_SIZE bytes.
char* append(char* o, char* limit, const char* text) {
    while (*text && o < limit) *o++ = *text++;
    *o = 0;
    // This is the place of the terminating zero, so the next append continues there. limit is the
    // buffer's last byte, kept for that zero.
    return o;
}

// Eight digits are the minimum: 0x401000 becomes 00401000, while a longer address keeps all its
// digits.
char* appendAddress(char* o, char* limit, uintptr_t address) {
    char text[CRASH_HEX_SIZE];
    return append(o, limit, crash_formatHex(text, address, 8));
}

} // namespace

CodeDisassemblyWindow::CodeDisassemblyWindow(const uint8_t* code, uint32_t length, intptr_t displacement,
                                             uintptr_t firstAddress, int mode)
    : code(code), displacement(displacement), firstAddress(firstAddress), length(length), faultAddress(0),
      lineTable(), lineCount(0), font(nullptr), mode(mode), textBuffer() {
    // Decoding starts at once, so the members above must already be set. faultAddress does not
    // matter yet; it is compared only when lines are written or drawn.
    parse();
}

CodeDisassemblyWindow::~CodeDisassemblyWindow() {
    textfont_destroy(font);
}

// Instructions differ in length, so each start is known only after decoding the one before:
// lengths of 1, 3 and 5 bytes give the offsets 0, 1 and 4. Only the offsets are kept; the text in
// textBuffer is overwritten each time and decoded again when a line is needed.
void CodeDisassemblyWindow::parse() {
    lineCount = 0;
    if (!code) return;
    // The last instruction may run into the zero bytes behind the captured ones.
    for (const uint8_t* position = code; position < code + length && lineCount < DISASM_LINES;) {
        lineTable[lineCount++] = static_cast<uint32_t>(position - code);
        position = disasm_inst(position, displacement, textBuffer, mode);
    }
}

// Does not check n; callers do. If code from 0x401000 was copied to 0x5000, displacement is
// -0x3fc000, and offset 4 gives 0x5004 + 0x3fc000 = 0x401004.
uintptr_t CodeDisassemblyWindow::lineAddress(int n) const {
    return reinterpret_cast<uintptr_t>(code + lineTable[n]) - static_cast<uintptr_t>(displacement);
}

void CodeDisassemblyWindow::lineText(int n, char* text) {
    char* const limit = text + DISASM_LINE_SIZE - 1;
    text[0] = 0;
    if (n < 0 || n >= lineCount) return;
    char name[DBG_NAME_SIZE];
    char* o = GetRoutineByAddr(lineAddress(n), name) ? append(text, limit, name)
                                                     : appendAddress(text, limit, lineAddress(n));
    o = append(o, limit, ": ");
    disasm_inst(code + lineTable[n], displacement, textBuffer, mode);
    append(o, limit, textBuffer);
}

// Start with cookie 0 and pass each result back in until 0 comes out; text is left untouched then.
// Unlike lineText, this writes a routine's name on a line of its own and still gives the address.
int CodeDisassemblyWindow::getInstruction(char* text, int cookie) {
    if (cookie < 0 || cookie >= lineCount) return 0;
    char* const limit = text + DISASM_LINE_SIZE - 1;
    const uintptr_t address = lineAddress(cookie);
    char name[DBG_NAME_SIZE];
    char* o = text;
    *o = 0;
    if (GetRoutineByAddr(address, name)) o = append(append(o, limit, name), limit, ": \n");
    o = append(appendAddress(o, limit, address), limit, ": ");
    disasm_inst(code + lineTable[cookie], displacement, textBuffer, mode);
    o = append(o, limit, textBuffer);
    if (address == faultAddress) append(o, limit, "      <-- FAULT");
    return cookie + 1;
}

// The view owns the font and destroys it, so the list must not use it afterwards. If no font can
// be made, only the count is set.
void CodeDisassemblyWindow::DoInitListbox(disasm_listboxt* list) {
    if (!font) font = textfont_create(DISASM_FONT_HEIGHT);
    list->count = lineCount;
    if (font) {
        list->font = font;
        list->redraw = 1;
    }
}

int CodeDisassemblyWindow::DoMeasureItem(disasm_measureitemt* record) {
    if (record->CtlType != ODT_LISTBOX) return 0;
    record->itemHeight = DISASM_ITEM_HEIGHT;
    return 1;
}

int CodeDisassemblyWindow::DoDrawItem(disasm_drawitemt* record) {
    if (record->CtlType != ODT_LISTBOX || record->itemAction != ODA_DRAWENTIRE) return 0;
    const int n = record->itemID;
    // Counts as handled: there is just nothing to draw.
    if (n < 0 || n >= lineCount) return 1;
    disasm_surfacet* surface = record->surface;
    // Only the clip is cut to the surface. The text still starts at the record's own corner, so an
    // item partly outside is cut off, not shifted.
    const int left = record->left < 0 ? 0 : record->left;
    const int top = record->top < 0 ? 0 : record->top;
    const int right = record->right > surface->width ? surface->width : record->right;
    const int bottom = record->bottom > surface->height ? surface->height : record->bottom;
    if (lineAddress(n) == faultAddress)
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                surface->pixels[static_cast<size_t>(y) * static_cast<size_t>(surface->pitch) + x] =
                    DISASM_FAULT_COLOUR;
    char text[DISASM_LINE_SIZE];
    lineText(n, text);
    textfont_drawTabbed(surface, font, record->left, record->top, text, 0xFF000000u, left, top, right,
                        bottom);
    return 1;
}
