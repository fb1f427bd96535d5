// Whole-file reading and atomic writing shared by the tools.
#include "tools/files/files.h"

#include "tests/scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path scratch() {
    return test_scratch("brisk_files_");
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t entries(const fs::path& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(Files, ReadNamesWhatIsWrong) {
    fs::path dir = scratch() / "read";
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "big") << std::string(100, 'x');
    const std::pair<fs::path, const char*> cases[] = {
        {dir / "folder", ": is a folder, not a file"},
        {dir / "missing", ": no such file"},
        {dir / "big", ": 100 bytes, more than the 10 this reads"},
    };
    for (const auto& [path, expected] : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(files_read(path.string(), bytes, error, 10));
        EXPECT_EQ(error, path.string() + expected);
    }
}

// The asked name holds either the old file or the complete new one, never a part.
TEST(Files, WritesReplaceWholeOrNotAtAll) {
    fs::path dir = scratch() / "write";
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(files_write((dir / "out").string(), std::vector<uint8_t>{'n', 'e', 'w'}, error)) << error;
    EXPECT_EQ(contents(dir / "out"), "new");
    EXPECT_EQ(entries(dir), 1u);
    {
        files_output output((dir / "out").string());
        std::ofstream(output.temporary()) << "half";
        // Not committed: the writer failed part way.
    }
    EXPECT_EQ(contents(dir / "out"), "new");
    EXPECT_EQ(entries(dir), 1u);
    {
        files_output output((dir / "out").string());
        std::ofstream(output.temporary()) << "whole";
        ASSERT_TRUE(output.commit(error)) << error;
    }
    EXPECT_EQ(contents(dir / "out"), "whole");
    EXPECT_EQ(entries(dir), 1u);
    EXPECT_FALSE(files_write((dir / "no" / "out").string(), std::vector<uint8_t>{}, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_FALSE(files_write(dir.string(), std::vector<uint8_t>{}, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

} // namespace
