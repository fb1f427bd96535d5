// The music stream as the sound callback drives it: the headers read, then blocks fed and decoded
// in turn until the data is used up.
#include "core/interfaces.h"
#include "fuzz/harness.h"
#include "sound/vorbis.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input scope;
    static std::vector<short> block(VORBIS_BLOCK_FRAMES * 2);
    // The stream's record is this input's first pool block. A refused header ends the player, which
    // leaves libogg's and libvorbis's state to the process's end; here it must go with the input.
    auto* opened = static_cast<vorbis_streamt*>(scope.mark);
    try {
        vorbis_streamt* stream = vorbis_openMemory("1.ogg", data, int(size));
        if (!stream) return 0;
        for (int round = 0; round < 100000; ++round) {
            if (interfaces.vorbis->getBlock(block.data(), stream) < 0) break;
            if (interfaces.vorbis->nextBlock(stream) < 0) break;
        }
        interfaces.vorbis->closeStream(stream);
    } catch (const fuzz_fatal&) {
        interfaces.vorbis->closeStream(opened);
    }
    return 0;
}
