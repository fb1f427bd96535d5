// The disassembly view: the code bytes captured around a fault, cut into instructions once, shown
// as the lines of the crash dialog's owner-drawn list and written as the report's "Disassembly:"
// lines.
//
// A line begins with the routine's name and ": " when a routine of the program starts at the
// instruction, else with the address as "%08lx: ", then the instruction text; the faulting
// instruction's line is drawn on an orange background (and marked "      <-- FAULT" in the
// report).
//
// Lifecycle: one instance for the duration of the crash handling; faultAddress is set after
// construction. Construction, parse and getInstruction allocate nothing, so the crashed process
// itself can write the report; the list's font is made when the list is first set up.
// Threading: the thread that handles the crash.
#pragma once

#include "crash/symbols.h"
#include "crash/x86.h"

#include <cstdint>

struct textfontt;

// A 32-bit pixel surface to draw on: bytes B, G, R, A, rows top first, pitch in pixels.
struct disasm_surfacet {
    uint32_t* pixels;
    int width, height, pitch;
};

// Control types and draw actions of the owner-drawn records.
#define ODT_LISTBOX 2
#define ODA_DRAWENTIRE 1

// What a list needs from its owner to lay out its items.
struct disasm_measureitemt {
    int CtlType;    // ODT_*
    int itemID;     // item number
    int itemHeight; // out: pixels
};

// One item to draw: its number, what to draw and where on the surface.
struct disasm_drawitemt {
    int CtlType;    // ODT_*
    int itemAction; // ODA_*
    int itemID;
    disasm_surfacet* surface;
    int left, top, right, bottom; // item rectangle in surface pixels
};

// The owner-drawn list the view fills: its item count and its font.
struct disasm_listboxt {
    int count;
    textfontt* font;
    int redraw; // set when the list must be drawn again
};

#define DISASM_LINES 1024 // most instructions the view keeps
#define DISASM_ITEM_HEIGHT 11
#define DISASM_FONT_HEIGHT 10
// Room for one report line of getInstruction: name line, address, instruction, fault mark.
#define DISASM_LINE_SIZE (DISASM_TEXT_SIZE + DBG_NAME_SIZE + 48)
// The faulting line's background: red 255, green 160, blue 96 (B, G, R, A word).
#define DISASM_FAULT_COLOUR 0xFFFFA060u

class CodeDisassemblyWindow {
  public:
    // code: the captured bytes, followed by at least 16 readable bytes; length: how many of them to
    // decode; displacement: code − the real address of its first byte; firstAddress: that address.
    CodeDisassemblyWindow(const uint8_t* code, uint32_t length, intptr_t displacement, uintptr_t firstAddress,
                          int mode = DISASM_MODE64);
    ~CodeDisassemblyWindow();
    CodeDisassemblyWindow(const CodeDisassemblyWindow&) = delete;
    CodeDisassemblyWindow& operator=(const CodeDisassemblyWindow&) = delete;

    // Finds the instruction starts (done by the constructor).
    void parse();
    // Writes the report text of instruction number cookie into text (DISASM_LINE_SIZE bytes) and
    // returns cookie + 1; returns 0 when cookie ≥ the line count.
    int getInstruction(char* text, int cookie);

    // Sets the list's item count and font (made here on first use).
    void DoInitListbox(disasm_listboxt* list);
    // Item height for a list box item (1), 0 for any other control.
    int DoMeasureItem(disasm_measureitemt* record);
    // Draws a whole list item; 0 for other controls or actions.
    int DoDrawItem(disasm_drawitemt* record);

    // The list text of instruction number n (name or address, ": ", instruction) into text
    // (DISASM_LINE_SIZE bytes); empty when n is out of range.
    void lineText(int n, char* text);
    // Real address of instruction number n.
    uintptr_t lineAddress(int n) const;

    const uint8_t* code;
    intptr_t displacement;
    uintptr_t firstAddress;
    uint32_t length;
    uintptr_t faultAddress;
    uint32_t lineTable[DISASM_LINES]; // instruction starts, as offsets from code
    int lineCount;
    textfontt* font;
    int mode;
    char textBuffer[DISASM_TEXT_SIZE];
};
