// Runs only as the packed copy that the build makes: the engine finds its own archive.
#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "renderer/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Reads the original from the source tree in binary mode, so the comparison is byte for byte.
std::vector<char> source(const char* name) {
    std::ifstream in(std::string(BRISK_SOURCE_DIR "/tests/file/packdata/") + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// initSystem has to come first, because it makes interfaces.file usable and finds the archive in
// the running program.
TEST(PackedSelf, InitSystemFindsTheAppendedArchive) {
    settingst settings{1 << 20, nullptr, RENDERER_OPENGL, 640, 480, 1};
    initSystem(&settings);
    for (const char* name : {"scene1.txt", "menu/go.dat"}) {
        // The file on disk is Menu/Go.dat but is asked for as menu/go.dat, so the lookup must
        // ignore case, while the source path needs the exact spelling.
        std::vector<char> expected = source(std::strcmp(name, "scene1.txt") ? "Menu/Go.dat" : name);
        int count = interfaces.file->loadFileToTemp(name);
        ASSERT_EQ(count, static_cast<int>(expected.size())) << name;
        EXPECT_EQ(std::memcmp(interfaces.mem->temparea, expected.data(), count), 0) << name;
    }
    EXPECT_EQ(interfaces.file->loadFileToTemp("scene2.txt"), 0);
    freeSystem();
}

} // namespace
