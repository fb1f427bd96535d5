// The "Program Failure" dialog of the dialog program: its controls laid out as the dialog
// template gives them (in dialog units of 8-point text: 1.5 pixels across, 1.625 down), drawn on a
// 32-bit surface, and the viewer's clicks and keys.
#pragma once

#include "crash/dialog.h"
#include "crash/disasm_view.h"

#define DIALOG_WIDTH 525  // 350 dialog units
#define DIALOG_HEIGHT 378 // 233 dialog units

// What the dialog shows: the lines it received.
struct dialog_contentt {
    const reportlistt* disassembly;
    int faultLine;
    const reportlistt* registers;
    const reportlistt* callStack;
    const char* reason;
};

// Actions that the viewer's input asks of the program.
#define DIALOG_NOTHING 0
#define DIALOG_SAVE 1
#define DIALOG_END 2

struct dialogt;

// Null when out of memory. The disassembly list starts scrolled so that the faulting line shows.
dialogt* dialog_create(const dialog_contentt* content);
void dialog_destroy(dialogt* dialog);
// Draws the whole dialog.
void dialog_draw(dialogt* dialog, disasm_surfacet* surface);

// Input in dialog pixels; each returns DIALOG_* and sets *redraw when the picture changed.
int dialog_mouseDown(dialogt* dialog, int x, int y, int* redraw);
int dialog_mouseMove(dialogt* dialog, int x, int y, int* redraw);
int dialog_mouseUp(dialogt* dialog, int x, int y, int* redraw);
int dialog_key(dialogt* dialog, int key, int* redraw);
