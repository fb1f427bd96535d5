// A DZN animation as the player takes it: read into native records, prepared (bitmaps decoded,
// placements bound, textures made by a renderer that only hands out numbers), then every frame of
// the main movie drawn to a renderer that draws nothing.
#include "core/interfaces.h"
#include "core/memsys.h"
#include "fuzz/harness.h"
#include "zplash/internal.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    interfaces.renderer = fuzz_countingRenderer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (8 << 20)) return 0;
    fuzz_input scope;
    try {
        auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(size) ? int(size) : 1));
        std::memcpy(image, data, size);
        char message[512];
        designt* design = zplash_readDZN("fuzz.dzn", image, int(size), message, sizeof message);
        if (!design) return 0;
        zplash_prepareDZN(design);
        for (int frame = 0; frame < 200; ++frame)
            if (interfaces.zplash->showDZN(design, float(frame))) break;
    } catch (const fuzz_fatal&) {
    }
    return 0;
}
