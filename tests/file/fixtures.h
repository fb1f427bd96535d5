// The RAR archives made by real archivers, read in place from the shared folder beside the
// repository (a worktree sits one level deeper, hence the second place).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string fixturePath(const std::string& name) {
    for (const char* base :
         {BRISK_SOURCE_DIR "/../shared/fixtures/rar/", BRISK_SOURCE_DIR "/../../shared/fixtures/rar/"})
        if (std::filesystem::exists(base + name)) return base + name;
    return BRISK_SOURCE_DIR "/../shared/fixtures/rar/" + name;
}

// The fixture's bytes; empty when it cannot be read (the callers' checks then fail).
inline std::vector<uint8_t> readFixture(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
