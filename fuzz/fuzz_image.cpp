// The picture loaders as the engine calls them: the file module finds the member, the loader chosen
// by the name decodes it, and the picture is brought to power-of-two sides for a texture. The first
// byte chooses JPEG or TGA.
#include "core/interfaces.h"
#include "fuzz/harness.h"
#include "image/image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* name = data[0] & 1 ? "picture.tga" : "picture.jpg";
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
