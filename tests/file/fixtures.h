// The RAR archives made by real archivers, read in place from the shared folder beside the
// repository (a worktree sits one level deeper, hence the second place). A user's clone has no such
// folder: the tests that need it skip, unless BRISK_REQUIRE_FIXTURES=1 makes them required.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The folder holding the fixtures, or empty when there is none.
inline std::string fixtureRoot() {
    for (const char* base :
         {BRISK_SOURCE_DIR "/../shared/fixtures/rar", BRISK_SOURCE_DIR "/../../shared/fixtures/rar"})
        if (std::filesystem::is_directory(base)) return base;
    return "";
}

inline bool fixturesRequired() {
    const char* value = std::getenv("BRISK_REQUIRE_FIXTURES");
    return value && std::string(value) == "1";
}

// Skips the calling test when the fixtures are absent and not required; when they are required, the
// test goes on and fails on the missing files.
#define SKIP_WITHOUT_RAR_FIXTURES()                                                                          \
    do {                                                                                                     \
        if (fixtureRoot().empty() && !fixturesRequired())                                                    \
            GTEST_SKIP() << "the RAR fixtures (shared/fixtures/rar beside the repository) are not here; "    \
                            "set BRISK_REQUIRE_FIXTURES=1 to make their absence a failure";                  \
    } while (0)

// name is "folder/title": the fixture in that folder whose file name is the title, or ends with
// "__" and the title (the files carry a prefix saying where they were collected).
inline std::string fixturePath(const std::string& name) {
    std::filesystem::path wanted(name);
    std::string title = wanted.filename().string();
    for (const char* base :
         {BRISK_SOURCE_DIR "/../shared/fixtures/rar/", BRISK_SOURCE_DIR "/../../shared/fixtures/rar/"}) {
        std::filesystem::path folder = std::filesystem::path(base) / wanted.parent_path();
        if (std::filesystem::exists(folder / title)) return (folder / title).string();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::string file = entry.path().filename().string();
            if (file.size() > title.size() + 2 && file.ends_with("__" + title)) return entry.path().string();
        }
    }
    return BRISK_SOURCE_DIR "/../shared/fixtures/rar/" + name;
}

// The fixture's bytes; empty when it cannot be read (the callers' checks then fail).
inline std::vector<uint8_t> readFixture(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
