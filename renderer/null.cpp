/*
 * Implements the renderer table by appending text and argument copies to one global record instead
 * of drawing. Camera, light and node operations share the calls list, which keeps their relative
 * order; textures, quads and viewports go only to lists of their own. Copied nodes still point to
 * the caller's meshes.
 */
#include "renderer/null.h"

#include <cstring>

renderer_nullt renderer_null;

namespace {

std::string nameOf(const nodet* node) {
    // A std::string must not be built from a null pointer.
    return node->name ? node->name : "?";
}

void* init(windowt*, int, int, int, int) {
    return &renderer_null;
}

void getBuffer(int, int, int width, int height, void* destination) {
    // Four bytes per pixel: 2 × 3 pixels clear 24 bytes, which destination must hold.
    std::memset(destination, 0, size_t(width) * size_t(height) * 4);
}

void setLight(const lightt* light, int index) {
    std::string call = "SetLight " + std::to_string(index);
    // The cast cuts towards zero, so x = −3.7 logs −3.
    if (light) call += " " + std::to_string(int(light->position.x));
    renderer_null.calls.push_back(call);
}

} // namespace

const renderert renderer_nullRenderer = {
    .Init = init,
    .Close = [] {},
    .Resize = [](int, int) {},
    .RenderObject =
        [](const nodet* node, scenet*) {
            renderer_null.calls.push_back("RenderObject " + nameOf(node));
            renderer_null.drawn.push_back(*node);
        },
    .addObject = [](nodet* node) { renderer_null.calls.push_back("addObject " + nameOf(node)); },
    .AddTexture =
        [](imaget* image, int) {
            // Numbered before the copy below, so the recorded image carries its number.
            image->texture = renderer_null.nextTexture++;
            renderer_null.textures.push_back(*image);
        },
    .DeleteTexture = [](imaget*) {},
    .SetCamera =
        [](const camerat* camera) {
            renderer_null.calls.push_back("SetCamera");
            renderer_null.cameras.push_back(*camera);
        },
    .GetBuffer = getBuffer,
    .ShowBuffer = [] {},
    .ClearBuffer = [] { ++renderer_null.clears; },
    .RenderImage = [](float, float, float, float, float, const imaget*) {},
    .SetLight = setLight,
    .renderQuad = [](const quadt* quad) { renderer_null.quads.push_back(*quad); },
    .setViewport =
        [](float x, float y, float w, float h) {
            renderer_null.viewports.push_back({x, y, w, h});
        },
    .resetViewport = [] { ++renderer_null.resets; },
    .QueryRenderer = [] { return "null renderer"; },
};
