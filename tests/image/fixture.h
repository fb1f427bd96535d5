// Shared set-up for the image tests: the tables bound, a pool with its temporary area, the OS heap,
// and a log that keeps what it is given.
#pragma once

#include "core/interfaces.h"
#include "core/log.h"
#include "core/malloc.h"
#include "core/memsys.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::string& loggedText() {
    static std::string text;
    return text;
}

struct ImageSystem : ::testing::Test {
    static constexpr int POOL = 64 << 20;
    const log_interfacet keepingLog = {[](const char*) {}, [] {},
                                       [](const char* text) { loggedText() += text; }};

    void SetUp() override {
        getInterfaces();
        interfaces.log = &keepingLog;
        loggedText().clear();
        interfaces.mem->init(POOL);
        malloc_initSystem(4194304);
    }
    void TearDown() override {
        malloc_freeSystem();
        interfaces.mem->free();
        interfaces.log = log_getInterface();
    }

    // A record over a pool buffer of bytes, filled with the given pixel words.
    static imaget imageOf(int width, int height, const std::vector<uint32_t>& pixels, int bytes = 0) {
        auto* raw = static_cast<unsigned char*>(interfaces.mem->malloc(bytes ? bytes : width * height * 4));
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int b = 0; b < 4; ++b) raw[i * 4 + b] = static_cast<unsigned char>(pixels[i] >> (8 * b));
        return imaget{0, 0, width, height, 0, 0, raw};
    }
    static uint32_t pixelAt(const imaget& image, int i) {
        const unsigned char* p = image.raw + i * 4;
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
};
