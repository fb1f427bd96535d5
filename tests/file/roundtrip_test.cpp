// Archives written by the compressor, read back through the engine's file module.
#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "platform/rar/rar.h"
#include "tests/file/tree.h"
#include "tools/rarwrite/rarwrite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Gives the files the names the engine looks for: a path such as Menu/Go.TGA becomes
// data\Menu\Go.TGA. The order is kept, which matters to the test that damages the first member.
std::vector<rarwrite_filet> members(const std::vector<TreeFile>& files) {
    std::vector<rarwrite_filet> out;
    for (const TreeFile& file : files) {
        std::string name = "data\\" + file.path;
        std::replace(name.begin(), name.end(), '/', '\\');
        out.push_back({name, file.data, 0x5a210000});
    }
    return out;
}

// Installs the archive packed into a fake executable, read back through the trailer.
void usePacked(const std::vector<uint8_t>& archive) {
    std::vector<uint8_t> program(70000);
    for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 13);
    // Packing and file_readPacked are opposites, so the bytes read back must equal the archive
    // that went in. The detour through a file on disk tests the trailer and the scrambling along
    // with the decoder.
    std::vector<uint8_t> packed = rarwrite_packExecutable(program, archive);
    // One file per test: CTest may run the tests of this program side by side.
    std::string path = std::string(BRISK_BINARY_DIR) + "/packed_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(packed.data(), 1, packed.size(), f);
    std::fclose(f);
    size_t length = 0;
    unsigned char* image = file_readPacked(path.c_str(), &length);
    std::remove(path.c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(std::vector<uint8_t>(image, image + length), archive);
    // The image is handed to the file module and is not freed here, since later loads read their
    // members from it.
    file_useArchive(image, length);
}

// Loads put their bytes into interfaces.mem->temparea, so the memory system must be up before a
// test calls file_loadFileToTemp. TearDown clears the pointer after the memory is released.
struct FileModule : ::testing::Test {
    void SetUp() override {
        interfaces.mem = mem_getInterface();
        interfaces.mem->init(1 << 16);
    }
    void TearDown() override {
        interfaces.mem->free();
        interfaces.mem = nullptr;
    }
};

// Every file goes through the compressor, the packed program and the engine's loader in three
// modes. Each pass installs a new archive, which takes the place of the one before.
TEST_F(FileModule, RoundTripInEveryMode) {
    std::vector<TreeFile> files = makeTreeFiles();
    for (rarwrite_optionst options :
         {rarwrite_optionst{false, false}, rarwrite_optionst{true, false}, rarwrite_optionst{false, true}}) {
        SCOPED_TRACE(options.store ? "stored" : options.solid ? "solid" : "compressed");
        std::vector<uint8_t> archive = rarwrite_archive(members(files), options);
        usePacked(archive);
        for (const TreeFile& file : files) {
            // Callers name files under data\ in any case and with either separator.
            std::string asked = file.path;
            // This is the C library's toupper, which really raises letters. Menu/Go.TGA is asked
            // for as MENU/GO.TGA and has to match the stored data\Menu\Go.TGA.
            std::transform(asked.begin(), asked.end(), asked.begin(), ::toupper);
            int count = file_loadFileToTemp(asked.c_str());
            ASSERT_EQ(count, static_cast<int>(file.data.size())) << file.path;
            EXPECT_TRUE(std::equal(file.data.begin(), file.data.end(), interfaces.mem->temparea))
                << file.path;
        }
        // One character short of readme.txt, so a match on a mere prefix would be caught. The next
        // name is one character over the limit and must be reported as not found.
        EXPECT_EQ(file_loadFileToTemp("readme.tx"), 0);
        EXPECT_EQ(file_loadFileToTemp(std::string(FILE_NAME_MAX + 1, 'a').c_str()), 0);
    }
}

TEST_F(FileModule, CompressesWhatShrinksAndStoresTheRest) {
    std::vector<TreeFile> files = makeTreeFiles();
    std::vector<uint8_t> archive = rarwrite_archive(members(files), {});
    rar_archivet walk;
    ASSERT_EQ(rar_open(&walk, archive.data(), archive.size()), RAR_OK);
    rar_membert member;
    while (rar_nextMember(&walk, &member)) {
        // Go.TGA holds data that does not compress, and a member of 0 or 1 bytes has nothing to
        // gain, so these must be stored.
        bool noise = member.name == "data\\Menu\\Go.TGA" || member.unpackedSize < 2;
        EXPECT_EQ(member.method, noise ? RAR_METHOD_STORE : RAR_METHOD_NORMAL) << member.name;
        if (!noise) {
            // Falling just below the original size is not enough: the packed data must take less
            // than half of it.
            EXPECT_LT(member.packedSize * 2, member.unpackedSize) << member.name;
        }
    }
}

TEST_F(FileModule, DamagedMembersAreNotFoundAndOthersStillLoad) {
    std::vector<TreeFile> files = makeTreeFiles();
    std::vector<uint8_t> archive = rarwrite_archive(members(files), {});
    // Flip one byte in the middle of the packed data of data\readme.txt, the first member.
    rar_archivet walk;
    rar_membert first;
    ASSERT_EQ(rar_open(&walk, archive.data(), archive.size()), RAR_OK);
    ASSERT_TRUE(rar_nextMember(&walk, &first));
    // The damage is done before packing, so the scrambling and the trailer are made for the
    // damaged archive and the file as a whole is still accepted. The fault then shows up when the
    // member itself is unpacked.
    archive[first.dataOffset + first.packedSize / 2] ^= 0x10;
    usePacked(archive);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(file_loadFileToTemp("readme.txt"), 0);
    EXPECT_EQ(file_loadFileToTemp("one.bin"), 1);
    EXPECT_EQ(file_loadFileToTemp("nothere.bin"), 0);
    std::string said = ::testing::internal::GetCapturedStderr();
    // The damaged member says why it is missing, once; a member that is not there says nothing.
    EXPECT_THAT(said, ::testing::MatchesRegex("data\\\\readme.txt: [^\n]+\n"));
}

TEST_F(FileModule, EmptyArchiveFindsNothing) {
    // A null archive is allowed and replaces whatever was installed before.
    file_useArchive(nullptr, 0);
    EXPECT_EQ(file_loadFileToTemp("readme.txt"), 0);
    // Starting from 5 shows that UnpackFile sets the count to 0 when it finds nothing.
    int count = 5;
    EXPECT_EQ(UnpackFile(interfaces.mem->temparea, &count, "data\\readme.txt", nullptr), 0);
    EXPECT_EQ(count, 0);
}

// Does its own memory setup, because the death test that calls it does not use the FileModule
// fixture.
void loadHugeMember() {
    interfaces.mem = mem_getInterface();
    interfaces.mem->init(1 << 16);
    // One byte over the limit: TEMP_SIZE is 4194304, so the member has 4194305 bytes, the two
    // numbers in the expected message.
    std::vector<rarwrite_filet> files{{"data\\huge.bin", std::vector<uint8_t>(TEMP_SIZE + 1), 0}};
    std::vector<uint8_t> archive = rarwrite_archive(files, {true, false});
    // The image is copied to memory from malloc, the kind of buffer that file_readPacked returns,
    // as a vector's storage would be freed when this function ends.
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    file_loadFileToTemp("huge.bin");
}

TEST(FileModuleDeathTest, MemberLargerThanTheTemporaryAreaIsFatal) {
    // EXPECT_EXIT runs the call in a child process, so the fatal exit does not end the test
    // program and the setup made there does not reach other tests.
    EXPECT_EXIT(loadHugeMember(), ::testing::ExitedWithCode(255),
                "fatal error! data\\\\huge.bin is too large to load: 4194305 bytes, the limit is 4194304");
}

} // namespace
