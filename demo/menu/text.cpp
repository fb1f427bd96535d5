/*
 * Measures and draws text with FreeType. Measuring and drawing share one glyph walk, layout, which
 * decodes the UTF-8, applies kerning and tracking and hands each loaded glyph to a visitor, so a
 * width matches what is drawn. A handle from font_open owns its library and face until font_close.
 * Loading a glyph overwrites the face's one glyph slot, so a visitor must use it before the walk
 * goes on.
 */
#include "demo/menu/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <vector>

struct fontt {
    FT_Library library;
    FT_Face face;
    float tracking;
};

static const FT_Int32 LOAD_FLAGS = FT_LOAD_TARGET_LIGHT;

fontt* font_open(const std::string& path, float pixelSize, float tracking) {
    // Null handles let font_close release whatever was opened when a later step fails.
    fontt* font = new fontt{nullptr, nullptr, tracking};
    // FreeType returns 0 for success, so the chain stops at the first error. Sizes are in 1/64
    // units, so 16 pixels pass as 1024; at 72 dpi a point is a pixel.
    if (FT_Init_FreeType(&font->library) || FT_New_Face(font->library, path.c_str(), 0, &font->face) ||
        FT_Set_Char_Size(font->face, 0, static_cast<FT_F26Dot6>(pixelSize * 64), 72, 72)) {
        std::fprintf(stderr, "menu art: cannot open font %s\n", path.c_str());
        font_close(font);
        return nullptr;
    }
    return font;
}

void font_close(fontt* font) {
    if (!font) return;
    // The face goes first, because closing the library also destroys its faces.
    if (font->face) FT_Done_Face(font->face);
    if (font->library) FT_Done_FreeType(font->library);
    delete font;
}

static std::vector<char32_t> decodeUTF8(const std::string& text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        // The lead byte gives the number of continuation bytes: C3 A9 has one, C3 leaves 3, and 3
        // * 64 + 0x29 is 0xE9.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t code = extra ? c & (0x3F >> extra) : c;
        for (int k = 1; k <= extra && i + k < text.size(); k++) code = (code << 6) | (text[i + k] & 0x3F);
        out.push_back(code);
        i += 1 + extra;
    }
    return out;
}

// Walks the glyphs of a text, calling visit(glyph slot, pen x in pixels) for each; returns the
// advance of the whole text.
template <typename Visit> static float layout(fontt* font, const std::string& text, Visit visit) {
    float pen = 0;
    FT_UInt previous = 0;
    for (char32_t code : decodeUTF8(text)) {
        FT_UInt index = FT_Get_Char_Index(font->face, code);
        if (previous && index && FT_HAS_KERNING(font->face)) {
            FT_Vector kern;
            FT_Get_Kerning(font->face, previous, index, FT_KERNING_DEFAULT, &kern);
            pen += kern.x / 64.0f;
        }
        if (FT_Load_Glyph(font->face, index, LOAD_FLAGS)) continue;
        visit(font->face->glyph, pen);
        pen += font->face->glyph->advance.x / 64.0f + font->tracking;
        previous = index;
    }
    // Takes off the tracking added after the last glyph; an empty text gives 0.
    return pen - (previous ? font->tracking : 0);
}

float text_width(fontt* font, const std::string& text) {
    return layout(font, text, [](FT_GlyphSlot, float) {});
}

void text_draw(canvast& canvas, fontt* font, float x, int baseline, const std::string& text,
               const colourt& colour) {
    float origin = std::round(x);
    layout(font, text, [&](FT_GlyphSlot glyph, float pen) {
        if (FT_Render_Glyph(glyph, FT_RENDER_MODE_LIGHT)) return;
        const FT_Bitmap& bitmap = glyph->bitmap;
        int left = static_cast<int>(origin + std::round(pen)) + glyph->bitmap_left;
        // bitmap_top counts up from the baseline while rows count down, hence the subtraction.
        int top = baseline - glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; row++)
            for (unsigned column = 0; column < bitmap.width; column++) {
                float coverage = bitmap.buffer[row * bitmap.pitch + column] / 255.0f;
                // Light text on a dark ground reads thin with linear coverage; a mild curve restores its
                // weight.
                if (coverage > 0) canvas.blend(left + column, top + row, colour, std::pow(coverage, 0.8f));
            }
    });
}
