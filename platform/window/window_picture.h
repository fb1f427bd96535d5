// Inside the window layer: the off-screen OpenGL target of a full-screen window whose display runs
// at another size than the one asked for. Drawing goes to a target of the asked size, so the
// renderer's arithmetic and its cost stay those of the chosen mode; each presentation scales the
// target into the picture area and paints the rest of the screen black.
//
// Every call needs the window's context current.
#pragma once

struct picturetargett {
    unsigned framebuffer, colour, depth; // OpenGL names; 0 when there is no target
    int width, height;
};

// Makes and binds a width × height target (RGB 8-8-8, depth 24, stencil 8) with its viewport
// covering it. False when the context cannot draw off screen (nothing is left bound or made).
bool picture_create(picturetargett* target, int width, int height);
// Draws the target scaled into the area (x, y, width, height from the top-left of a screenWidth ×
// screenHeight drawable), black around it, into the back buffer; the target stays bound for drawing
// and reading.
void picture_blit(const picturetargett* target, int screenWidth, int screenHeight, int x, int y, int width,
                  int height);
// Binds the window's own framebuffer again and deletes the target; a target without names is ignored.
void picture_delete(picturetargett* target);
