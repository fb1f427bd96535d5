/*
 * Pins down the rules by which the engine names and finds its data: how characters fold, when two
 * names match, how a name gets its folder, how an archive is scrambled and how a trailer leads
 * back to it. The pieces build on each other, since file_scramble draws its keystream from the
 * generator behind brisk::srand and brisk::rand, and file_readPacked has to undo the scrambling
 * once the trailer has given the archive's place. The generator's state is shared by the whole
 * program, so a test that expects certain numbers must seed it first, directly or through
 * file_scramble.
 */
#include "core/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Archives are scrambled with this sequence, so another generator would make existing ones
// unreadable. From seed 1 the state becomes 1 * 1103515245 + 12345 = 1103527590, and dividing by
// 65536 gives 16838.
TEST(Generator, IsTheIsoCExample) {
    brisk::srand(1);
    EXPECT_EQ(brisk::rand(), 16838);
    EXPECT_EQ(brisk::rand(), 5758);
    EXPECT_EQ(brisk::rand(), 10113);
    brisk::srand(1);
    EXPECT_EQ(brisk::rand(), 16838); // srand restarts the sequence
}

// Despite its name, brisk::toupper lowers letters. It does so by adding 0x20, and punctuation in
// the same stretch of codes moves along: '[' is 0x5B and becomes 0x7B, '{'.
TEST(Names, FoldingTable) {
    struct Case {
        int in, out;
    };
    // The fold is applied once: ':' is 0x3A and becomes 0x5A, 'Z', which is not lowered in turn.
    // Results are signed characters, so 0xC4 comes back as -60.
    const Case cases[] = {
        {'A', 'a'},   {'Z', 'z'},  {'a', 'a'},  {'z', 'z'}, {'0', '0'},
        {'.', '.'},   {'/', '_'},  {'\\', '_'}, {'_', '_'}, {'<', '_'},
        {'?', '_'},   {'[', '{'},  {']', '}'},  {'^', '~'}, {':', 'Z'},
        {'@', '`'},   {'{', '{'},  {'~', '~'},  {'9', '9'}, {0xC4, static_cast<signed char>(0xC4)},
        {0x80, -128}, {'`', -128}, // 0x60 + 0x20 wraps as a signed 8-bit character
    };
    for (const Case& c : cases) EXPECT_EQ(brisk::toupper(c.in), c.out) << "character 0x" << std::hex << c.in;
}

// The result says just equal (0) or different (1) and gives no order, so it cannot serve for
// sorting: a prefix gives 1 whichever side it is on.
TEST(Names, MatchingTable) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        {"data\\scene1.dzn", "data\\scene1.dzn", 0},
        {"data\\SCENE1.DZN", "data\\scene1.dzn", 0},
        {"data\\menu\\go.tga", "data\\menu/go.tga", 0},
        {"data\\menu\\go.tga", "data\\menu_go.tga", 0},
        {"data\\menu\\go.tga", "data\\menu<go.tga", 0},
        {"data\\menu\\go.tga", "data\\menu?go.tga", 0},
        {"data\\a[1].tga", "data\\a{1}.tga", 0},
        {"data\\a]", "data\\a}", 0},
        {"data\\^", "data\\~", 0},
        {"data\\scene1.dzn", "data\\scene1.dz", 1}, // prefix
        {"data\\scene1.dz", "data\\scene1.dzn", 1},
        {"data\\scene1.dzn", "data\\scene2.dzn", 1},
        {"", "", 0},
        {"", "a", 1},
        {"data\\\xC4", "data\\\xE4", 1}, // bytes from 0x80 up are not folded
    };
    for (const Case& c : cases) EXPECT_EQ(stricomp(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

// The returned pointer leads to one shared buffer, so a name is good until the next call; here
// first reads as the second name afterwards. A caller that needs two names at once must copy the
// first.
TEST(Names, GetFileNamePrefixesDataAndReusesItsBuffer) {
    char* first = GetFileName("1.ogg");
    EXPECT_STREQ(first, "data\\1.ogg");
    char* second = GetFileName("menu\\go.tga");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "data\\menu\\go.tga");
    // A name of exactly FILE_NAME_MAX characters must still fit, so the buffer needs room for the
    // five characters of "data\" and the closing zero on top of it.
    std::string longest(FILE_NAME_MAX, 'x');
    EXPECT_EQ(std::string(GetFileName(longest.c_str())), "data\\" + longest);
}

// The same call scrambles and restores. That works because the leading seven bytes stay as they
// are: the second call finds the same seed in them and produces the same keystream.
TEST(Scrambling, IsItsOwnInverseAndKeepsTheSeedBytes) {
    std::vector<unsigned char> plain(1001);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i * 7 + 3);
    std::vector<unsigned char> image = plain;
    file_scramble(image.data(), image.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 7, image.begin()));
    EXPECT_NE(plain, image);
    file_scramble(image.data(), image.size());
    EXPECT_EQ(plain, image);
}

// The data after the seed is all zero, so the scrambled image shows the keystream itself.
TEST(Scrambling, KeystreamTakesWordBytesInOrder) {
    // Seed 1 draws 16838, 5758, 10113, 17515, 31051, 5627, 23010: W1 = 0x41C6167E, W2 = 0x2781446B.
    // Byte 7 takes W1's byte 3, byte 8 its byte 0; bytes 9-12 take W2's bytes 1, 2, 3, 0.
    std::vector<unsigned char> image(13, 0);
    image[0] = 1;
    file_scramble(image.data(), image.size());
    // Each word is made of two draws, the first in its high half: 16838 is 0x41C6 and 5758 is
    // 0x167E, giving W1. Bytes are counted from the low end, so W1's byte 3 is 0x41 and its byte 0
    // is 0x7E.
    const unsigned char expected[] = {1, 0, 0, 0, 0, 0, 0, 0x41, 0x7E, 0x44, 0x81, 0x27, 0x6B};
    EXPECT_EQ(image, std::vector<unsigned char>(expected, expected + 13));
    EXPECT_EQ(brisk::rand(), 23010); // byte 12 drew W3; the unscrambler shares the system generator
}

// The path is fixed, so each write replaces the previous contents and two of these must not be in
// use at once. The destructor removes the file even when an ASSERT leaves the test early.
struct TempFile {
    std::string path = std::string(BRISK_BINARY_DIR) + "/names_test_packed.bin";
    void write(const std::vector<unsigned char>& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// Builds a packed file by hand as program, scrambled archive, trailer, and expects the plain
// archive back.
TEST(Trailer, LocatesTheArchiveAndRejectsImpossibleOnes) {
    std::vector<unsigned char> program(100000, 0x90), archive(300);
    for (size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char> scrambled = archive;
    file_scramble(scrambled.data(), scrambled.size());
    unsigned char trailer[FILE_TRAILER_SIZE];
    // The trailer is computed from the program alone, before anything is appended to it.
    file_makeTrailer(program.data(), program.size(), trailer);
    std::vector<unsigned char> file = program;
    file.insert(file.end(), scrambled.begin(), scrambled.end());
    file.insert(file.end(), trailer, trailer + FILE_TRAILER_SIZE);

    TempFile temp;
    temp.write(file);
    size_t length = 0;
    unsigned char* image = file_readPacked(temp.path.c_str(), &length);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(image, image + length), archive);
    // file_readPacked passes ownership to the caller, who releases the image with std::free.
    std::free(image);

    // A changed byte in the covered stretch moves the offset; so do damaged or missing trailers.
    std::vector<std::vector<unsigned char>> broken(4, file);
    // In turn: a flipped bit in the program, one in the trailer's last byte, one six bytes from
    // the end, and a file cut to five bytes.
    broken[0][10] ^= 1;
    broken[1][file.size() - 1] ^= 0x80;
    broken[2][file.size() - 6] ^= 0x01;
    broken[3].resize(5);
    for (const auto& bad : broken) {
        temp.write(bad);
        EXPECT_EQ(file_readPacked(temp.path.c_str(), &length), nullptr);
        // length still holds 300 from the good read when the first broken file is tried, so a
        // failure has to clear it.
        EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(file_readPacked("/nonexistent/brisk/file", &length), nullptr);
    EXPECT_EQ(length, 0u);
}

} // namespace
