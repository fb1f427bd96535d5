// A fixed-pitch text face for the crash dialog's lists: draws one line of ASCII text, with tabs,
// onto a 32-bit pixel surface.
//
// textfont_create opens a monospaced face at the asked height (pixels per line); when no face file
// can be read it falls back to the built-in bitmap face, so text is always drawn.
#pragma once

#include "crash/disasm_view.h"

#include <cstdint>

struct textfontt;

// Null only when out of memory.
textfontt* textfont_create(int height);
void textfont_destroy(textfontt* font);
// Advance of one character cell in pixels.
int textfont_cellWidth(const textfontt* font);
// Draws text with its cell tops on row y from column x, tabs to the next multiple of eight cells;
// colour is B, G, R, A in one 32-bit word (0xAARRGGBB); pixels outside clip are left alone.
// Returns the column after the last character.
int textfont_drawTabbed(disasm_surfacet* surface, const textfontt* font, int x, int y, const char* text,
                        uint32_t colour, int clipLeft, int clipTop, int clipRight, int clipBottom);
