// The launcher's module state and the operations its files share. Private to the menu module.
#pragma once

#include "image/image.h"
#include "menu/blend.h"
#include "menu/layout.h"

#include <cstdint>
#include <vector>

struct settingst;
struct windowt;

enum {
    MENU_IMAGE_SOURCE,     // the panel as loaded: the noise pass reads it
    MENU_IMAGE_BACKGROUND, // working copy of the panel that the noise pass writes and the paint draws
    MENU_IMAGE_LINE,
    MENU_IMAGE_MARKER,
    MENU_IMAGE_GO,
    MENU_IMAGE_EXIT,
    MENU_IMAGES,
};

struct menu_statet {
    settingst* settings;      // the entry point's record, written by the actions
    windowt* hWnd;            // the engine window, borrowed
    int wWidth, wHeight;      // window and surface size
    int menuX, menuY;         // screen position of the window's top-left corner
    int resolution;           // 0..3: 640, 800, 1024, windowed; moves the indicators only
    int renderer;             // 0 OpenGL, 1 Direct3D
    int go;                   // set by the go button; ends the message loop
    float fade;               // global opacity, 0 → 0.93 over the first two seconds
    float goLight, exitLight; // extra opacity of the lit buttons; 0 while the pointer is elsewhere
    int clickX, clickY;       // client position of the last left-button press
    int lastKeys;             // button flags of the last mouse move (WINDOW_MK_*)
    int captureBackground;    // set: the next paint captures the desktop first
    imaget images[MENU_IMAGES];
    int screenWidth, screenHeight;
    std::vector<uint32_t> desktop; // the captured screen, screenWidth × screenHeight, top row first
    uint32_t pixels[MENU_WIDTH * MENU_HEIGHT]; // the menu surface, bottom row first
    menu_surfacet surface;
};

extern menu_statet menu;

// Button handling. Hit: the hit action of every button whose rectangle holds the click position.
void menu_onHitRun();
// Over: for the client point (x, y), the over action of every button that holds it, the out
// action of the others.
void menu_overRun(int x, int y);
// menu_overRun at the cursor's current position.
void menu_onOverRun();
// Shuts the engine down and ends the process with exit status 0.
[[noreturn]] void menu_quit();

// Painting. Noise: the source's translucent pixels (alpha < 255) go into the copy with their
// colour bytes scaled by e = 0.7 + r × 2^−17 (one rand() per pixel, opaque ones too), truncated;
// opaque pixels are not written.
void menu_noise(const imaget* source, imaget* copy);
// Copies the screen into the desktop buffer, keeping what lay under the window from the previous
// capture, since the window itself may still be on the screen.
void menu_captureDesktop();
// One repaint: capture if asked, noise, desktop under the window, the images, present.
void menu_paint();
