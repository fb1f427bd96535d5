/*
 * Builds a DZN design in memory, writes it out with dzn_write and loads those bytes through
 * zplash, so that the caller gets a design prepared for showing.
 */
#include "tests/scene3d/placeholder.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "tests/zplash/designs.h"
#include "zplash/internal.h"

#include <cstring>

designt* placeholderDesign() {
    dzn_design d;
    dzn_shape rect;
    rect.id = 2;
    rect.points = {{10, 20}, {110, 20}, {110, 95}, {10, 95}, {10, 20}};
    d.shapes.push_back(rect);
    d.movies.push_back(timeline(0, 10));
    d.movies.push_back(timeline(5, 1));
    // The ids link the parts: 2 is rect.id, and the 5 below is the one given to timeline above.
    d.movies[1].frames[0] = {placeShape(0, 2)};
    d.movies[0].frames[0] = {placeSprite(0, 5, translate(100, 50), {}, std::string("scene(room.z3d)"))};
    std::vector<uint8_t> file = dzn_write(d);
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size())));
    std::memcpy(image, file.data(), file.size());
    designt* design = zplash_designFromImage("room.dzn", image, int(file.size()));
    zplash_prepareDZN(design);
    return design;
}

void showPlaceholderDesign(designt* design, float frame) {
    interfaces.zplash->showDZN(design, frame);
}
