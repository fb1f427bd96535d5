/*
 * Carries the setup and file reading that the tests have in common. A test hands load the bytes of
 * a compiled scene; load brings up the engine through startEngine, runs the reader, and findNode
 * then picks nodes out of the resulting tree. The interface pointers and the memory pool are
 * shared by the whole test program.
 */
#include "z3d_testing.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "math/mathlib.h"
#include "scene3d/z3dformat.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <png.h>

fs::path scratch() {
    return test_scratch("z3d_tool_test_");
}

void startEngine() {
    if (!interfaces.math) interfaces.math = math_getInterface();
    if (!interfaces.mem) interfaces.mem = mem_getInterface();
    // A null temparea marks a pool not yet set up, so repeated calls leave a running pool alone;
    // 64 << 20 is 64 MiB.
    if (!interfaces.mem->temparea) interfaces.mem->init(64 << 20);
}

scenet* load(const std::vector<uint8_t>& file) {
    startEngine();
    char message[512] = "";
    scenet* s = z3d_readZ3d("test.z3d", file.data(), int(file.size()), message, sizeof message);
    EXPECT_NE(s, nullptr) << message;
    return s;
}

const nodet* findNode(const nodet* n, const std::string& name) {
    if (n->name && name == n->name) return n;
    for (int i = 0; i < n->numChildren; ++i)
        if (const nodet* found = findNode(n->children[i], name)) return found;
    return nullptr;
}

std::array<double, 3> zUp(double x, double y, double z) {
    return {x, -z, y};
}

std::string brisk() {
    return std::string(BRISK_BINARY_DIR) + "/tools/brisk";
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> readPng(const fs::path& path, int& width, int& height) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    png.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format chosen above, here 3 bytes per pixel.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr);
    width = int(png.width), height = int(png.height);
    return pixels;
}
