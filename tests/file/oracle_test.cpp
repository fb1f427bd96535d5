// `brisk rar` archives read by an independent RAR reader (lsar/unar), and the brisk commands.
#include "tests/file/tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

namespace {

const std::string BRISK = BRISK_BINARY_DIR "/tools/brisk";

// Commands go through the shell, hence the single quotes around paths in the callers. Zero means
// success; a command that fails and one that cannot be found both give another value, with their
// messages discarded.
int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::vector<uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test works in a folder named after itself, so tests running side by side do not touch each
// other's files. The files vector is both the source of the tree on disk and the expected result.
struct Oracle : ::testing::Test {
    std::filesystem::path root = std::filesystem::path(BRISK_BINARY_DIR) / "oracle" /
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::vector<TreeFile> files = makeTreeFiles();
    void SetUp() override { writeTree(root / "tree", files); }
    void TearDown() override { std::filesystem::remove_all(root); }
};

TEST_F(Oracle, UnarExtractsEveryModeByteIdentically) {
    for (std::string mode : {"", "--store", "--solid"}) {
        SCOPED_TRACE("brisk rar " + mode);
        std::filesystem::path archive = root / "out.rar", out = root / "unar";
        // Without this, a file extracted in an earlier mode could pass for one that unar failed to
        // write in this mode.
        std::filesystem::remove_all(out);
        ASSERT_EQ(
            run(BRISK + " rar '" + (root / "tree").string() + "' -o '" + archive.string() + "' " + mode), 0);
        EXPECT_EQ(run("lsar -t '" + archive.string() + "'"), 0); // tests every member's CRC32
        ASSERT_EQ(run("unar -q -o '" + out.string() + "' '" + archive.string() + "'"), 0);
        // Members are stored below a data folder that the tree on disk does not have, so the
        // extracted paths are one level deeper.
        for (const TreeFile& file : files)
            EXPECT_EQ(readAll(out / "data" / file.path), file.data) << file.path;
    }
}

TEST_F(Oracle, PackListExtractCommands) {
    std::filesystem::path packed = root / "packed", extracted = root / "x";
    ASSERT_EQ(run(BRISK + " pack '" + (root / "tree").string() + "' /bin/true -o '" + packed.string() + "'"),
              0);
    EXPECT_EQ(run("'" + packed.string() + "'"), 0); // still runs as the program it was made from
    EXPECT_EQ(run(BRISK + " list '" + packed.string() + "'"), 0);
    // Members are asked for by their path in the tree, without the data folder. Each extraction
    // overwrites the same output file.
    for (const TreeFile& file : files) {
        ASSERT_EQ(run(BRISK + " extract '" + packed.string() + "' '" + file.path + "' -o '" +
                      extracted.string() + "'"),
                  0)
            << file.path;
        EXPECT_EQ(readAll(extracted), file.data) << file.path;
    }
    // From here on the commands must fail: a member that is not in the archive, a program with no
    // archive appended, and a source folder that was never created.
    EXPECT_NE(run(BRISK + " extract '" + packed.string() + "' missing.txt -o '" + extracted.string() + "'"),
              0);
    EXPECT_NE(run(BRISK + " list /bin/true"), 0);
    EXPECT_NE(
        run(BRISK + " pack '" + (root / "nothing").string() + "' /bin/true -o '" + packed.string() + "'"), 0);
    EXPECT_NE(run(BRISK + " rar '" + (root / "tree").string() + "'"), 0); // no -o
}

} // namespace
