// Shared set-up of the player's tests: a memory pool, the log and image tables, and the null
// renderer, which hands out texture numbers and keeps every quad it is asked to draw.
#pragma once

#include "core/file.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/malloc.h"
#include "core/memsys.h"
#include "dv/dv.h"
#include "image/image.h"
#include "renderer/null.h"
#include "tools/dzn/dzn.h"
#include "zplash/internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline void startPlayer(int poolSize = 32 << 20) {
    interfaces.mem = mem_getInterface();
    interfaces.mem->init(poolSize);
    interfaces.log = log_getInterface();
    interfaces.malloc = malloc_getInterface(); // the JPEG decoder's heap
    interfaces.malloc->initSystem(4 << 20);
    interfaces.image = image_getInterface();
    interfaces.file = file_getInterface(); // video placeholders load their clips through it
    interfaces.dv = dv_getInterface();
    interfaces.renderer = &renderer_nullRenderer;
    renderer_null = {};
}

inline void stopPlayer() {
    interfaces.mem->free();
}

// The file image goes into the pool, as the loader puts it there.
inline unsigned char* poolCopy(const std::vector<uint8_t>& file) {
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size())));
    std::memcpy(image, file.data(), file.size());
    return image;
}

// Writes, reads and prepares a design; fails the test when the reader refuses it.
inline designt* playable(const dzn_design& source, bool prepare = true) {
    std::vector<uint8_t> file = dzn_write(source);
    char message[512] = "";
    designt* design = zplash_readDZN("test.dzn", poolCopy(file), int(file.size()), message, sizeof message);
    EXPECT_NE(design, nullptr) << message;
    if (design && prepare) zplash_prepareDZN(design);
    return design;
}

struct PlayerTest : ::testing::Test {
    void SetUp() override { startPlayer(); }
    void TearDown() override { stopPlayer(); }
};
