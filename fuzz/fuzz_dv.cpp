// A video clip as a placeholder takes it: the file module finds the member, the clip is loaded and
// checked, its decoder started, and its first frames decoded in order as the scene clock asks.
#include "core/interfaces.h"
#include "dv/dv.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_serveFile("fuzz.dv", data, size);
    fuzz_input scope;
    try {
        dvt* clip = interfaces.dv->loadDV("fuzz.dv");
        if (!clip) return 0;
        interfaces.dv->decBegin(clip, &clip->image);
        for (int i = 0; i < 8 && i < clip->frameCount; ++i) interfaces.dv->decDecode(clip, i, &clip->image);
        // The player never ends a decoder; each input must, or the fuzzer runs out of memory.
        interfaces.dv->decEnd(clip);
    } catch (const fuzz_fatal&) {
    }
    return 0;
}
