// Shared set-up of the clip tests: the pool and the tables the clip module uses, and clips whose
// frames carry their number as a flat colour.
#pragma once

#include "core/file.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/memsys.h"
#include "dv/dv.h"
#include "tools/dv/dvtool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

struct rgbt {
    int r, g, b;
};

// Frame i's colour: red counts i mod 30 in steps of 8, green tells the two halves of 60 frames apart.
inline rgbt frameColour(int i) {
    return {10 + 8 * (i % 30), (i / 30) % 2 ? 190 : 60, 100};
}

// The frame number a decoded colour stands for (-1 when it is none of them).
inline int frameFromColour(int r, int g) {
    int low = int(std::lround((r - 10) / 8.0));
    if (low < 0 || low >= 30 || std::abs(10 + 8 * low - r) > 3) return -1;
    return low + (g > 125 ? 30 : 0);
}

// A clip of count flat frames in frameColour; quality as `brisk dv encode --quality`.
inline std::vector<uint8_t> numberedClip(int width, int height, int count, int quality = 90) {
    dvtool_clip clip;
    std::string error;
    bool ok = dvtool_encodePictures(
        width, height, count,
        [&](int i, uint8_t* rgba) {
            rgbt c = frameColour(i);
            for (int p = 0; p < width * height; ++p) {
                rgba[4 * p] = uint8_t(c.r), rgba[4 * p + 1] = uint8_t(c.g), rgba[4 * p + 2] = uint8_t(c.b);
                rgba[4 * p + 3] = 255;
            }
        },
        quality, clip, error);
    EXPECT_TRUE(ok) << error;
    return dvtool_write(clip);
}

inline int32_t readWord(const std::vector<uint8_t>& file, size_t at) {
    return int32_t(uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
                   uint32_t(file[at + 3]) << 24);
}
inline void writeWord(std::vector<uint8_t>& file, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(uint32_t(value) >> (8 * i));
}
// Byte offset of frame i's data in a file whose table follows the header.
inline size_t frameOffset(const std::vector<uint8_t>& file, int i) {
    size_t at = DV_HEADER_SIZE + DV_TABLE_ENTRY_SIZE * size_t(readWord(file, 20));
    for (int k = 0; k < i; ++k) at += size_t(readWord(file, DV_HEADER_SIZE + DV_TABLE_ENTRY_SIZE * k));
    return at;
}

struct ClipTest : ::testing::Test {
    void SetUp() override {
        interfaces.mem = mem_getInterface();
        interfaces.mem->init(64 << 20);
        interfaces.log = log_getInterface();
        interfaces.file = file_getInterface();
        interfaces.dv = dv_getInterface();
    }
    void TearDown() override { interfaces.mem->free(); }

    // The file image in the pool, read as the loader reads it; null with message on refusal.
    static dvt* read(const std::vector<uint8_t>& file, std::string* message = nullptr,
                     unsigned char** image = nullptr) {
        auto* copy = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size()) + 1));
        std::memcpy(copy, file.data(), file.size());
        if (image) *image = copy;
        char text[512] = "";
        dvt* clip = dv_readClip("t.dv", copy, int(file.size()), text, sizeof text);
        if (message) *message = text;
        return clip;
    }
    // The picture's pixel p as B, G, R.
    static rgbt pixel(const dvt* clip, int p) {
        const unsigned char* q = clip->image.raw + 4 * p;
        return {q[2], q[1], q[0]};
    }
};
