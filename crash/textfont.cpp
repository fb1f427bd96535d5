// The list text face: ASCII glyph coverage rendered once with FreeType into a cell atlas, so that
// drawing needs no library call and no allocation.
#include "crash/textfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>

// Renders a fixed range of characters up front and later blends them from memory. textfont_create
// tries the listed font files in order and has renderFace fill one coverage cell per character;
// FreeType can be shut down before it returns because the coverage is copied into the font's own
// block. textfont_drawTabbed then picks a cell by character code and mixes the colour into the
// surface. The range is 32 to 126, so 'A' (65) is cell 33.
#define FIRST_CHAR 32
#define CHAR_COUNT 95

struct textfontt {
    int cellWidth, cellHeight;
    uint8_t* coverage; // CHAR_COUNT cells of cellWidth × cellHeight, 0 … 255
};

namespace {

const char* const faces[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeMono.ttf",
};

// On success the font owns a filled coverage block. On failure a block may already be attached,
// and textfont_create releases it before the next path.
bool renderFace(FT_Library library, const char* path, int height, textfontt* font) {
    FT_Face face;
    if (FT_New_Face(library, path, 0, &face)) return false;
    bool ok = false;
    // The list rows are height + 1 pixels: take the largest size whose ascender and descender both
    // fit, so underscores, brackets and descenders are not cut off at the row's edges.
    int ascender = 0;
    bool sized = false;
    for (int size = height; size > 4 && !sized; --size) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size))) break;
        // FreeType gives these metrics in 1/64 pixel with the descender negative, so both are
        // rounded up to whole pixels: 745 gives (745 + 63) >> 6 = 12.
        ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        const int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
        sized = ascender + descender <= height + 1;
    }
    if (sized && !FT_Load_Char(face, 'M', FT_LOAD_DEFAULT)) {
        // The advance of M serves for all characters, which suits a fixed-pitch face; it is
        // rounded to the nearest pixel, so 540 gives 8.
        font->cellWidth = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        font->cellHeight = height + 1;
        font->coverage = static_cast<uint8_t*>(
            std::calloc(CHAR_COUNT, static_cast<size_t>(font->cellWidth * font->cellHeight)));
        ok = font->coverage && font->cellWidth > 0;
        for (int c = 0; ok && c < CHAR_COUNT; ++c) {
            // A glyph that fails to load keeps the zeros from calloc and draws as a blank; the
            // face is still accepted.
            if (FT_Load_Char(face, static_cast<FT_ULong>(FIRST_CHAR + c),
                             FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            uint8_t* cell = font->coverage + c * font->cellWidth * font->cellHeight;
            for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
                // bitmap_top counts up from the baseline, which lies ascender rows below the cell
                // top: ascender 12 and bitmap_top 9 start the glyph on cell row 3.
                const int cy = ascender - face->glyph->bitmap_top + y;
                if (cy < 0 || cy >= font->cellHeight) continue;
                for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
                    const int cx = face->glyph->bitmap_left + x;
                    if (cx >= 0 && cx < font->cellWidth)
                        cell[cy * font->cellWidth + cx] = bitmap.buffer[y * bitmap.pitch + x];
                }
            }
        }
    }
    FT_Done_Face(face);
    return ok;
}

} // namespace

textfontt* textfont_create(int height) {
    FT_Library library;
    if (FT_Init_FreeType(&library)) return nullptr;
    textfontt* font = static_cast<textfontt*>(std::calloc(1, sizeof(textfontt)));
    bool ok = false;
    for (const char* path : faces) {
        if (font && renderFace(library, path, height, font)) {
            ok = true;
            break;
        }
        // The pointer is cleared as well, since the next face may fail before allocating and this
        // line would then free the same block twice.
        if (font) std::free(font->coverage), font->coverage = nullptr;
    }
    FT_Done_FreeType(library);
    if (!ok) {
        std::free(font);
        return nullptr;
    }
    return font;
}

void textfont_destroy(textfontt* font) {
    if (!font) return;
    std::free(font->coverage);
    std::free(font);
}

int textfont_cellWidth(const textfontt* font) {
    return font ? font->cellWidth : 0;
}

int textfont_drawTabbed(disasm_surfacet* surface, const textfontt* font, int x, int y, const char* text,
                        uint32_t colour, int clipLeft, int clipTop, int clipRight, int clipBottom) {
    if (!font) return x;
    // The clip is narrowed to the surface here because the pixel loop tests against the clip
    // alone.
    if (clipLeft < 0) clipLeft = 0;
    if (clipTop < 0) clipTop = 0;
    if (clipRight > surface->width) clipRight = surface->width;
    if (clipBottom > surface->height) clipBottom = surface->height;
    const int w = font->cellWidth, h = font->cellHeight;
    int column = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '\t') {
            // Stops count from the start of the text, not from the surface edge: column 3 moves to
            // 8, column 8 to 16.
            column = (column / 8 + 1) * 8;
            continue;
        }
        // Without the unsigned cast, bytes from 128 up could turn negative. Characters outside the
        // range have already advanced the column when they are skipped, so they leave an empty
        // cell.
        const int c = static_cast<unsigned char>(*p) - FIRST_CHAR;
        const int left = x + column * w;
        ++column;
        if (c < 0 || c >= CHAR_COUNT) continue;
        const uint8_t* cell = font->coverage + c * w * h;
        for (int cy = 0; cy < h; ++cy) {
            const int py = y + cy;
            if (py < clipTop || py >= clipBottom) continue;
            uint32_t* row = surface->pixels + static_cast<size_t>(py) * static_cast<size_t>(surface->pitch);
            for (int cx = 0; cx < w; ++cx) {
                const int px = left + cx;
                const uint32_t a = cell[cy * w + cx];
                if (!a || px < clipLeft || px >= clipRight) continue;
                // dst = dst + (src − dst) · a / 255 per channel, alpha kept opaque.
                const uint32_t d = row[px];
                uint32_t out = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int s = static_cast<int>((colour >> shift) & 0xFF),
                              t = static_cast<int>((d >> shift) & 0xFF);
                    // The difference may be negative, hence the signed arithmetic: t = 200, s = 0,
                    // a = 128 gives 200 - 100 = 100, and a = 255 gives exactly s.
                    out |= static_cast<uint32_t>(t + (s - t) * static_cast<int>(a) / 255) << shift;
                }
                row[px] = out;
            }
        }
    }
    return x + column * w;
}
