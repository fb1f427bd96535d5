// A DZN animation as the player takes it: the file module finds the member, the loader reads it
// into native records, it is prepared (bitmaps decoded, placements bound, textures made by a
// renderer that only hands out numbers), then the main movie is drawn to a renderer that draws
// nothing: frame by frame, then in jumps of several frames as on a slow machine.
#include "core/interfaces.h"
#include "fuzz/harness.h"
#include "renderer/null.h"
#include "zplash/internal.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    interfaces.renderer = &renderer_nullRenderer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (8 << 20)) return 0;
    fuzz_serveFile("fuzz.dzn", data, size);
    fuzz_input scope;
    try {
        designt* design = interfaces.zplash->loadDZN("fuzz.dzn");
        zplash_prepareDZN(design);
        for (int frame = 0; frame < 200; frame += frame < 100 ? 1 : 7)
            if (interfaces.zplash->showDZN(design, float(frame))) break;
    } catch (const fuzz_fatal&) {
    }
    return 0;
}
