// The null backend: fills every member of the renderer table, draws nothing and records what it was
// asked, so that the players can be tested, and fuzzed, without a window. Textures get the numbers
// 1, 2, 3 … in the order they are added; Init returns a non-null handle; GetBuffer reads zeros.
//
// Main thread only, like every backend. The record grows with every call until it is cleared
// (renderer_null = {}); it is not one of renderer_backends' rows: no viewer or tool chooses it.
#pragma once

#include "image/image.h"
#include "renderer/renderer.h"

#include <cstdint>
#include <string>
#include <vector>

struct renderer_nullt {
    // The 3D operations in order: "SetCamera", "SetLight I X" (index and the light's x, whole),
    // "SetLight -1", "addObject NAME", "RenderObject NAME" (the node's name, "?" without one).
    std::vector<std::string> calls;
    std::vector<camerat> cameras;              // as SetCamera saw them
    std::vector<nodet> drawn;                  // as RenderObject saw them
    std::vector<imaget> textures;              // as AddTexture left them, numbered
    std::vector<quadt> quads;                  // as renderQuad saw them
    std::vector<std::vector<float>> viewports; // setViewport rectangles: x, y, width, height
    int resets = 0;                            // resetViewport calls
    int clears = 0;                            // ClearBuffer calls: frames begun
    uintptr_t nextTexture = 1;                 // the number the next AddTexture gives
};

extern renderer_nullt renderer_null;
extern const renderert renderer_nullRenderer;
