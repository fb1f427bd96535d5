/*
 * Decodes a Vorbis stream into one growing vector of 16-bit samples, a buffer at a time, until
 * daze_fill returns something other than paContinue.
 */
#include "sound/daze.h"

#include <memory>

std::vector<int16_t> daze_decodeWhole(vorbis_streamt* music) {
    auto sound = std::make_unique<daze_streamt>(); // the pending block is too large for the stack
    sound->vorbisStream = music;
    std::vector<int16_t> pcm;
    for (int result = paContinue; result == paContinue;) {
        size_t at = pcm.size();
        // Two samples per frame.
        pcm.resize(at + DAZE_FRAMES_PER_BUFFER * 2);
        result =
            daze_fill(sound.get(), reinterpret_cast<unsigned char*>(pcm.data() + at), DAZE_FRAMES_PER_BUFFER);
    }
    return pcm;
}
