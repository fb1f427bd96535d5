// Geometry of the launcher menu, shared by the menu itself and by the generator of its artwork, so
// the pictures always sit where the buttons and the selection indicators are.
//
// Two coordinate systems:
//   client coordinates: x from the left edge, y from the top edge (rows downwards), as the window's
//     mouse positions arrive; the button rectangles use them.
//   surface coordinates: x from the left, y from the BOTTOM edge (row 0 is the window's bottom row),
//     because the menu surface is stored bottom row first; window row = MENU_HEIGHT - 1 - surface row.
//     The drawing positions below use them.
#pragma once

#define MENU_WIDTH 246
#define MENU_HEIGHT 264
#define MENU_BUTTONS 9

// Sizes at which the images are drawn; the artwork is made at exactly these sizes.
#define MENU_LINE_WIDTH 201
#define MENU_LINE_HEIGHT 10
#define MENU_MARKER_X 201
#define MENU_MARKER_WIDTH 6
#define MENU_MARKER_HEIGHT 7
#define MENU_LIGHT_X 219
#define MENU_LIGHT_SIZE 23
#define MENU_GO_Y 32    // surface y of the go light
#define MENU_EXIT_Y 238 // surface y of the exit light

// A rectangle in client coordinates. A point is inside when left < x < right and top < y < bottom,
// both strict, so a point on an edge shared by two buttons belongs to neither.
struct menu_rectt {
    int left, top, right, bottom;
};

enum {
    MENU_BUTTON_EXIT,
    MENU_BUTTON_GO,
    MENU_BUTTON_640,
    MENU_BUTTON_800,
    MENU_BUTTON_1024,
    MENU_BUTTON_WINDOW,
    MENU_BUTTON_OPENGL,
    MENU_BUTTON_DIRECT3D,
    MENU_BUTTON_THIRD_RENDERER, // a row under the two renderers that does nothing
};

inline constexpr menu_rectt menu_buttonRects[MENU_BUTTONS] = {
    {217, 3, 241, 25},    {218, 207, 241, 231}, {159, 113, 201, 122},
    {159, 122, 201, 131}, {159, 131, 201, 140}, {159, 140, 201, 149},
    {149, 172, 201, 181}, {149, 181, 201, 190}, {149, 190, 201, 199},
};

constexpr bool menu_inside(const menu_rectt& r, int x, int y) {
    return r.left < x && x < r.right && r.top < y && y < r.bottom;
}

// Surface y of the selection lines and markers for a resolution index (0..3) or a renderer
// index (0..1). The renderer line moves by whole rows; the others by fractional ones, which the
// blit truncates.
constexpr float menu_rendererLineY(int index) {
    return static_cast<float>(83 - 9 * index);
}
constexpr float menu_resolutionLineY(int index) {
    return static_cast<float>(142 - 9.2 * index);
}
constexpr float menu_rendererMarkerY(int index) {
    return static_cast<float>(85 - 9.3 * index);
}
constexpr float menu_resolutionMarkerY(int index) {
    return static_cast<float>(144 - 9.3 * index);
}

// Window row of the top edge of something drawn at surface y with the given height.
constexpr int menu_windowTop(float surfaceY, int height) {
    return MENU_HEIGHT - static_cast<int>(surfaceY) - height;
}
