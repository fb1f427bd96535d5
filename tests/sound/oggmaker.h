// Test fixtures for the sound module: real Ogg Vorbis files encoded in memory with libvorbisenc,
// and an independent reference decode through libvorbisfile.
#pragma once

#include <cstddef>
#include <vector>

using bytes = std::vector<unsigned char>;

struct oggOptions {
    int channels = 2;
    long rate = 44100;
    int frames = 44100;
    int silentFrom = 0, silentTo = 0; // frames in [silentFrom, silentTo) are digital silence
    size_t commentPadding = 0;        // bytes of an extra comment, to steer the file size
    bool junkSetup = false;           // replaces the setup header's bytes by junk
};

// Left: two sines; right: a full-scale square wave whose decode overshoots ±1.0 (the clamp case).
bytes makeOgg(const oggOptions& options);

// A valid Ogg bitstream whose first packet is not Vorbis.
bytes makeOggWithoutVorbis();

struct referencet {
    std::vector<short> pcm; // interleaved, converted by: float × 32767, truncated, clamped
    size_t clamped = 0;     // samples whose float lay outside what 16 bits hold
};

// Decodes the whole file through libvorbisfile.
referencet referenceDecode(const bytes& ogg);
