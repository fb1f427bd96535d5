/*
 * Lays out, paints and runs a crash dialog with three scrolling lists and two buttons as plain
 * pixel rectangles. dialog_create turns dialog units into pixels, fills the lists and fits their
 * scroll bars; dialog_draw repaints the whole picture from the state in dialogt. The mouse
 * functions only change that state (held button, held thumb, scroll positions) and set *redraw, so
 * the caller has to draw again. A button's action is returned on release, not on press.
 */
#include "crash/dialog_window.h"

#include "crash/textfont.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Colours, 0xAARRGGBB.
#define FACE 0xFFD4D0C8u
#define SHADOW 0xFF808080u
#define DARK 0xFF404040u
#define HIGHLIGHT 0xFFFFFFFFu
#define LIGHT 0xFFE4E2DEu
#define TEXT 0xFF000000u
#define FAULT_LINE 0xFFFFA060u // red 255, green 160, blue 96
#define TRACK 0xFFECEAE6u

#define SCROLLBAR 16 // scroll bar thickness and arrow button size, pixels
#define BORDER 2

struct rectt {
    int x, y, w, h;
    // The right and bottom edges lie outside, so rectangles that touch do not share a pixel.
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Dialog units of 8-point text to pixels.
static rectt du(int x, int y, int w, int h) {
    // Integer division drops the fraction: du(7, 19, 230, 100) gives x 10, y 30, width 345, height
    // 162.
    return {x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8};
}

// Vertical bars count in lines, horizontal ones in pixels. Change position through scrollTo, which
// keeps it between 0 and maximum(); maximum() is never negative, as std::clamp needs.
struct scrollbart {
    rectt area;
    bool vertical;
    int total, page, step; // in lines or pixels
    int position;
    int maximum() const { return std::max(0, total - page); }
    void scrollTo(int value) { position = std::clamp(value, 0, maximum()); }
    int trackLength() const { return (vertical ? area.h : area.w) - 2 * SCROLLBAR; }
    // The thumb takes the share of the track that page has of total, but at least 8 pixels; 0
    // means that everything fits and there is no thumb. A track of 126, a page of 14 and 100 lines
    // give 126 * 14 / 100 = 17.
    int thumbLength() const {
        return total <= page ? 0 : std::max(8, trackLength() * page / std::max(total, 1));
    }
    // Counted from the start of the bar, first arrow button included. With the same numbers 109
    // pixels are free, so the last position, 86, gives 16 + 109 = 125, and the thumb ends at 142,
    // where the last button of a 158-pixel bar begins.
    int thumbStart() const {
        int free = trackLength() - thumbLength();
        return SCROLLBAR + (maximum() ? free * position / maximum() : 0);
    }
};

// vbar.position is the index of the top visible line, hbar.position the number of pixels scrolled
// off at the left. faultLine is -1 in a list without a marked line.
struct listt {
    rectt area;
    std::vector<const char*> lines;
    int itemHeight;
    int faultLine;
    bool horizontal;
    scrollbart vbar, hbar;
    rectt content;
};

struct buttont {
    rectt area;
    const char* label;
    bool isDefault;
    int action;
};

struct dialogt {
    listt disassembly, registers, callStack;
    buttont buttons[2];
    int pressed; // button held down, -1 none
    bool pressedInside;
    scrollbart* dragging; // scroll bar whose thumb is held
    int dragOffset;       // pointer position within the thumb
    const char* reason;
    textfontt* listFont;
    textfontt* labelFont;
    textfontt* smallFont;
};

static const char* INSTRUCTIONS =
    "Program has crashed due to unexpected error.  Please hit Save to dump diagnostic "
    "information to a file called 'crashinfo.txt' in the program directory, and then "
    "OK to terminate application.";

// Reads list->area, so the caller must set that first. BORDER leaves room for the two one-pixel
// frames that sunken draws.
static void layoutList(listt* list, const reportlistt* lines, int itemHeight, bool horizontal,
                       int cellWidth) {
    for (int i = 0; i < lines->count; i++) list->lines.push_back(reportlist_line(lines, i));
    list->itemHeight = itemHeight;
    list->horizontal = horizontal;
    const rectt& a = list->area;
    rectt inner{a.x + BORDER, a.y + BORDER, a.w - 2 * BORDER, a.h - 2 * BORDER};
    list->content = {inner.x, inner.y, inner.w - SCROLLBAR, inner.h - (horizontal ? SCROLLBAR : 0)};
    // page counts whole lines only: a content height of 158 with 11-pixel items gives 14, and
    // drawList shows a cut fifteenth line in the 4 pixels left over.
    list->vbar = {{inner.x + inner.w - SCROLLBAR, inner.y, SCROLLBAR, list->content.h},
                  true,
                  static_cast<int>(list->lines.size()),
                  list->content.h / itemHeight,
                  1,
                  0};
    int widest = 0;
    for (const char* line : list->lines)
        widest = std::max(widest, static_cast<int>(std::strlen(line)) * cellWidth);
    // Filled in even for lists without a horizontal bar; drawing and clicks check horizontal
    // first.
    list->hbar = {{inner.x, inner.y + list->content.h, list->content.w, SCROLLBAR},
                  false,
                  widest + 4,
                  list->content.w,
                  cellWidth,
                  0};
}

dialogt* dialog_create(const dialog_contentt* content) {
    auto* d = new dialogt{};
    d->listFont = textfont_create(DISASM_ITEM_HEIGHT);
    d->labelFont = textfont_create(13);
    d->smallFont = textfont_create(12);
    if (!d->listFont || !d->labelFont || !d->smallFont) {
        dialog_destroy(d);
        return nullptr;
    }
    int cell = textfont_cellWidth(d->listFont);
    d->disassembly.area = du(7, 19, 230, 100);
    d->disassembly.faultLine = content->faultLine;
    layoutList(&d->disassembly, content->disassembly, DISASM_ITEM_HEIGHT, false, cell);
    d->registers.area = du(242, 19, 101, 158);
    d->registers.faultLine = -1;
    layoutList(&d->registers, content->registers, DISASM_ITEM_HEIGHT + 2, true, cell);
    d->callStack.area = du(7, 139, 230, 38);
    d->callStack.faultLine = -1;
    layoutList(&d->callStack, content->callStack, DISASM_ITEM_HEIGHT + 2, false, cell);
    // The faulting line starts in the middle of the list.
    if (content->faultLine >= 0)
        d->disassembly.vbar.scrollTo(content->faultLine - d->disassembly.vbar.page / 2);
    d->buttons[0] = {du(293, 180, 50, 14), "Save", false, DIALOG_SAVE};
    d->buttons[1] = {du(293, 197, 50, 14), "OK", true, DIALOG_END};
    d->pressed = -1;
    d->reason = content->reason;
    return d;
}

// dialog_create also calls this when not all fonts could be made, so a font pointer may be null
// here.
void dialog_destroy(dialogt* dialog) {
    if (!dialog) return;
    textfont_destroy(dialog->listFont);
    textfont_destroy(dialog->labelFont);
    textfont_destroy(dialog->smallFont);
    delete dialog;
}

// Drawing.

static void fill(disasm_surfacet* s, rectt r, uint32_t colour) {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.w, s->width), y1 = std::min(r.y + r.h, s->height);
    for (int y = y0; y < y1; y++)
        std::fill(s->pixels + y * s->pitch + x0, s->pixels + y * s->pitch + x1, colour);
}

// A frame one pixel wide: topLeft on the top and left edges, bottomRight on the others.
static void frame(disasm_surfacet* s, rectt r, uint32_t topLeft, uint32_t bottomRight) {
    fill(s, {r.x, r.y, r.w, 1}, topLeft);
    fill(s, {r.x, r.y, 1, r.h}, topLeft);
    // These later fills win the shared corners: the top right and bottom left pixels take
    // bottomRight.
    fill(s, {r.x, r.y + r.h - 1, r.w, 1}, bottomRight);
    fill(s, {r.x + r.w - 1, r.y, 1, r.h}, bottomRight);
}

static rectt shrink(rectt r, int by) {
    return {r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by};
}

static void raised(disasm_surfacet* s, rectt r, bool pressed) {
    fill(s, r, FACE);
    if (pressed) {
        frame(s, r, DARK, DARK);
        frame(s, shrink(r, 1), SHADOW, SHADOW);
    } else {
        frame(s, r, HIGHLIGHT, DARK);
        frame(s, shrink(r, 1), LIGHT, SHADOW);
    }
}

static void sunken(disasm_surfacet* s, rectt r) {
    frame(s, r, SHADOW, HIGHLIGHT);
    frame(s, shrink(r, 1), DARK, LIGHT);
}

static void text(disasm_surfacet* s, const textfontt* font, int x, int y, const char* t, rectt clip) {
    textfont_drawTabbed(s, font, x, y, t, TEXT, clip.x, clip.y, clip.x + clip.w, clip.y + clip.h);
}

// A small solid triangle pointing up, down, left or right, centred in r.
static void arrow(disasm_surfacet* s, rectt r, int direction, uint32_t colour) {
    // The triangle is four strips of 1, 3, 5 and 7 pixels. Pointing up (0), the tip is at cy - 2
    // and the base at cy + 1; pointing down (1), the two change places. Directions 2 and 3 do the
    // same across.
    int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    for (int i = 0; i < 4; i++) {
        switch (direction) {
        case 0:
            fill(s, {cx - i, cy - 2 + i, 2 * i + 1, 1}, colour);
            break;
        case 1:
            fill(s, {cx - i, cy + 1 - i, 2 * i + 1, 1}, colour);
            break;
        case 2:
            fill(s, {cx - 2 + i, cy - i, 1, 2 * i + 1}, colour);
            break;
        default:
            fill(s, {cx + 1 - i, cy - i, 1, 2 * i + 1}, colour);
            break;
        }
    }
}

static void drawScrollbar(disasm_surfacet* s, const scrollbart& bar) {
    const rectt& a = bar.area;
    fill(s, a, TRACK);
    rectt first = bar.vertical ? rectt{a.x, a.y, a.w, SCROLLBAR} : rectt{a.x, a.y, SCROLLBAR, a.h};
    rectt last = bar.vertical ? rectt{a.x, a.y + a.h - SCROLLBAR, a.w, SCROLLBAR}
                              : rectt{a.x + a.w - SCROLLBAR, a.y, SCROLLBAR, a.h};
    uint32_t ink = bar.total > bar.page ? TEXT : SHADOW;
    raised(s, first, false);
    raised(s, last, false);
    arrow(s, first, bar.vertical ? 0 : 2, ink);
    arrow(s, last, bar.vertical ? 1 : 3, ink);
    if (int length = bar.thumbLength()) {
        int start = bar.thumbStart();
        raised(s, bar.vertical ? rectt{a.x, a.y + start, a.w, length} : rectt{a.x + start, a.y, length, a.h},
               false);
    }
}

static void drawList(disasm_surfacet* s, const listt& list, const textfontt* font) {
    sunken(s, list.area);
    fill(s, list.content, HIGHLIGHT);
    int top = list.vbar.position, left = list.horizontal ? list.hbar.position : 0;
    for (int row = 0; row * list.itemHeight < list.content.h; row++) {
        int n = top + row;
        if (n >= static_cast<int>(list.lines.size())) break;
        rectt item{list.content.x, list.content.y + row * list.itemHeight, list.content.w, list.itemHeight};
        // Cuts the last row at the bottom of the content, or its text and fault colour would run
        // over the border or the horizontal bar.
        rectt clip{item.x, item.y, item.w, std::min(item.h, list.content.y + list.content.h - item.y)};
        if (n == list.faultLine) fill(s, clip, FAULT_LINE);
        text(s, font, item.x + 1 - left, item.y, list.lines[n], clip);
    }
    drawScrollbar(s, list.vbar);
    if (list.horizontal) {
        drawScrollbar(s, list.hbar);
        fill(s, {list.vbar.area.x, list.hbar.area.y, SCROLLBAR, SCROLLBAR}, FACE);
    }
}

static void drawWrapped(disasm_surfacet* s, const textfontt* font, rectt r, const char* t) {
    int perLine = std::max(1, r.w / textfont_cellWidth(font));
    std::string rest = t;
    int y = r.y;
    while (!rest.empty() && y < r.y + r.h) {
        // Searching back from index perLine, not perLine - 1, lets a word that fills the line
        // exactly stay on it: with perLine 10, "dump files now" is cut at the space at index 10. A
        // word longer than a line has no such space and is split at perLine, so each pass removes
        // something and the loop ends.
        size_t cut = rest.size() <= static_cast<size_t>(perLine) ? rest.size() : rest.rfind(' ', perLine);
        if (cut == std::string::npos || cut == 0) cut = std::min(rest.size(), static_cast<size_t>(perLine));
        text(s, font, r.x, y, rest.substr(0, cut).c_str(), r);
        rest.erase(0, cut);
        rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                       : rest.find_first_not_of(' '));
        y += 13;
    }
}

// The default button's black outline uses up one pixel on each side before the face is drawn. A
// pressed label moves one pixel right and down.
static void drawButton(disasm_surfacet* s, const buttont& b, bool pressed, const textfontt* font) {
    rectt r = b.area;
    if (b.isDefault) {
        frame(s, r, TEXT, TEXT);
        r = shrink(r, 1);
    }
    raised(s, r, pressed);
    int width = static_cast<int>(std::strlen(b.label)) * textfont_cellWidth(font);
    int shift = pressed ? 1 : 0;
    text(s, font, r.x + (r.w - width) / 2 + shift, r.y + (r.h - 13) / 2 + shift, b.label, r);
}

void dialog_draw(dialogt* d, disasm_surfacet* s) {
    rectt all{0, 0, s->width, s->height};
    fill(s, all, FACE);
    text(s, d->labelFont, du(7, 7, 0, 0).x, du(7, 7, 0, 0).y - 2, "Program disassembly", all);
    text(s, d->labelFont, du(242, 7, 0, 0).x, du(242, 7, 0, 0).y - 2, "CPU registers", all);
    text(s, d->labelFont, du(7, 128, 0, 0).x, du(7, 128, 0, 0).y - 2, "Estimated call stack", all);
    drawList(s, d->disassembly, d->listFont);
    drawList(s, d->registers, d->listFont);
    drawList(s, d->callStack, d->listFont);
    rectt reason = du(8, 182, 219, 8);
    reason.h += 4;
    text(s, d->labelFont, reason.x, reason.y - 2, d->reason, reason);
    rectt instructions = du(7, 198, 274, 25);
    // Lets the text run to the bottom of the surface: at a height of 378 that is 57 pixels instead
    // of the 40 that 25 units give.
    instructions.h = s->height - instructions.y;
    drawWrapped(s, d->smallFont, instructions, INSTRUCTIONS);
    for (int i = 0; i < 2; i++)
        drawButton(s, d->buttons[i], d->pressed == i && d->pressedInside, d->labelFont);
}

// Input.

static bool scrollbarDown(dialogt* d, scrollbart* bar, int x, int y) {
    if (!bar->area.contains(x, y)) return true;
    int along = bar->vertical ? y - bar->area.y : x - bar->area.x;
    int length = bar->vertical ? bar->area.h : bar->area.w;
    int thumb = bar->thumbStart();
    if (along < SCROLLBAR)
        bar->scrollTo(bar->position - bar->step);
    else if (along >= length - SCROLLBAR)
        bar->scrollTo(bar->position + bar->step);
    else if (!bar->thumbLength())
        return false;
    else if (along < thumb)
        bar->scrollTo(bar->position - bar->page);
    else if (along >= thumb + bar->thumbLength())
        bar->scrollTo(bar->position + bar->page);
    else {
        d->dragging = bar;
        // Keeps the gripped point of the thumb under the pointer; without it the thumb would jump
        // at the first move.
        d->dragOffset = along - thumb;
    }
    return false;
}

int dialog_mouseDown(dialogt* d, int x, int y, int* redraw) {
    for (int i = 0; i < 2; i++)
        if (d->buttons[i].area.contains(x, y)) {
            d->pressed = i;
            d->pressedInside = true;
            *redraw = 1;
            return DIALOG_NOTHING;
        }
    for (listt* list : {&d->disassembly, &d->registers, &d->callStack}) {
        if (!scrollbarDown(d, &list->vbar, x, y) ||
            (list->horizontal && !scrollbarDown(d, &list->hbar, x, y))) {
            *redraw = 1;
            break;
        }
    }
    return DIALOG_NOTHING;
}

int dialog_mouseMove(dialogt* d, int x, int y, int* redraw) {
    if (d->pressed >= 0) {
        bool inside = d->buttons[d->pressed].area.contains(x, y);
        if (inside != d->pressedInside) *redraw = 1;
        d->pressedInside = inside;
    }
    if (scrollbart* bar = d->dragging) {
        // This is the wanted thumb start, measured along the track. Adding free / 2 below rounds
        // to the nearest position: along 50, maximum 86 and free 109 give 4354 / 109 = 39.
        // Pointers beyond either end are held by scrollTo.
        int along = (bar->vertical ? y - bar->area.y : x - bar->area.x) - d->dragOffset - SCROLLBAR;
        int free = bar->trackLength() - bar->thumbLength();
        int before = bar->position;
        if (free > 0) bar->scrollTo((along * bar->maximum() + free / 2) / free);
        if (bar->position != before) *redraw = 1;
    }
    return DIALOG_NOTHING;
}

int dialog_mouseUp(dialogt* d, int x, int y, int* redraw) {
    // Must come before the early return, or the thumb would go on following the pointer after the
    // release.
    d->dragging = nullptr;
    if (d->pressed < 0) return DIALOG_NOTHING;
    // Letting go outside the held button cancels the click.
    int action = d->buttons[d->pressed].area.contains(x, y) ? d->buttons[d->pressed].action : DIALOG_NOTHING;
    d->pressed = -1;
    *redraw = 1;
    return action;
}

int dialog_key(dialogt*, int key, int*) {
    // Both keys end the dialog without saving.
    return key == WINDOW_KEY_ESCAPE || key == WINDOW_KEY_RETURN ? DIALOG_END : DIALOG_NOTHING;
}
