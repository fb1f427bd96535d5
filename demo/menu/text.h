// Text for the launcher's artwork: FreeType glyphs, hinted lightly (vertical only) so small sizes
// stay crisp, rendered as 8-bit coverage and composited onto a canvas.
#pragma once

#include "demo/menu/canvas.h"

#include <string>

struct fontt;

// Opens a font file at a pixel size (em height in pixels); tracking is extra space in pixels
// after every character. Returns null, with a message on stderr, when the file cannot be read.
fontt* font_open(const std::string& path, float pixelSize, float tracking = 0);
void font_close(fontt* font);

// Advance width of a UTF-8 text in pixels.
float text_width(fontt* font, const std::string& text);
// Draws a UTF-8 text with its pen starting at x and its baseline on row baseline.
void text_draw(canvast& canvas, fontt* font, float x, int baseline, const std::string& text,
               const colourt& colour);
