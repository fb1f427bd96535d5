// The picture loaders as the engine calls them: the file module finds the member, the loader chosen
// by the name decodes it, and the picture is brought to power-of-two sides for a texture. The first
// byte chooses JPEG or TGA (bit 0) and a lower- or upper-case name (bit 1).
#include "core/interfaces.h"
#include "fuzz/harness.h"
#include "image/image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const names[4] = {"picture.jpg", "picture.tga", "PICTURE.JPG", "PICTURE.TGA"};
    const char* name = names[data[0] & 3];
    fuzz_serveFile(name, data + 1, size - 1);
    fuzz_input scope;
    try {
        imaget image{};
        interfaces.image->loadImage(name, &image);
        if (image.raw && image.width > 0 && image.height > 0) interfaces.image->adjustTo2n(&image);
    } catch (const fuzz_fatal&) {
    }
    return 0;
}
