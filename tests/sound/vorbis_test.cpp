#include "oggmaker.h"

#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "sound/vorbis.h"
#include "tools/rarwrite/rarwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const short CANARY = 0x7abc;
const size_t GUARD = 4096; // samples after the block that getBlock must never touch

struct poolEnvironment : ::testing::Environment {
    void SetUp() override {
        interfaces.mem = mem_getInterface();
        interfaces.vorbis = vorbis_getInterface();
        interfaces.mem->init(64 << 20);
    }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new poolEnvironment);

struct decodet {
    std::vector<short> pcm;      // the frames getBlock counted, in order
    std::vector<short> endBlock; // the buffer as the end-of-stream call left it
    bool sawEnd = false;
    int largestBlock = 0;
    bool guardIntact = true;
    std::vector<int> feeds; // nextBlock results after the headers, up to the first -1
};

// Drives the stream the way the sound callback does (getBlock, then nextBlock), but on past the
// end of the data until the end-of-stream page, so that every frame can be compared.
decodet decodeAll(vorbis_streamt* stream) {
    const vorbis_interfacet* vorbis = interfaces.vorbis;
    decodet result;
    std::vector<short> out(VORBIS_BLOCK_FRAMES * 2 + GUARD, CANARY);
    bool dataLeft = true;
    for (int round = 0; round < 100000; round++) {
        int n = vorbis->getBlock(out.data(), stream);
        result.guardIntact &= std::all_of(out.end() - GUARD, out.end(), [](short s) { return s == CANARY; });
        if (n == -1) {
            result.sawEnd = true;
            result.endBlock.assign(out.begin(), out.end() - GUARD);
            break;
        }
        result.largestBlock = std::max(result.largestBlock, n);
        result.pcm.insert(result.pcm.end(), out.begin(), out.begin() + n * 2);
        int fed = dataLeft ? vorbis->nextBlock(stream) : -1;
        if (dataLeft) result.feeds.push_back(fed);
        dataLeft = fed != -1;
        if (!dataLeft && n == 0) break;
    }
    while (dataLeft && result.feeds.size() < 100000)
        dataLeft = (result.feeds.emplace_back(vorbis->nextBlock(stream)) != -1);
    return result;
}

struct decodeCaset {
    const char* name;
    oggOptions options;
    bool sizeMultipleOf4096;
};

void PrintTo(const decodeCaset& c, std::ostream* os) {
    *os << c.name;
}

class VorbisDecode : public ::testing::TestWithParam<decodeCaset> {};

TEST_P(VorbisDecode, MatchesTheReferenceDecodeSampleForSample) {
    oggOptions options = GetParam().options;
    bytes ogg = makeOgg(options);
    if (GetParam().sizeMultipleOf4096) {
        // Steer the comment's length until the file ends exactly on a 4096-byte feed (page and
        // lacing overheads move with it, hence the few rounds).
        options.commentPadding = VORBIS_FEED_SIZE;
        ogg = makeOgg(options);
        for (int i = 0; i < 16 && ogg.size() % VORBIS_FEED_SIZE; i++) {
            size_t over = ogg.size() % VORBIS_FEED_SIZE;
            options.commentPadding += over < VORBIS_FEED_SIZE / 2 ? -over : VORBIS_FEED_SIZE - over;
            ogg = makeOgg(options);
        }
        ASSERT_EQ(ogg.size() % VORBIS_FEED_SIZE, 0u);
    }
    referencet reference = referenceDecode(ogg);
    ASSERT_EQ(reference.pcm.size(), static_cast<size_t>(options.frames) * 2);
    EXPECT_GT(reference.clamped, 0u) << "the fixture should overshoot full scale";

    vorbis_streamt* stream = vorbis_openMemory("test.ogg", ogg.data(), static_cast<int>(ogg.size()));
    ASSERT_EQ(stream->size, static_cast<int>(ogg.size()));
    EXPECT_NE(stream->raw, ogg.data());
    decodet decoded = decodeAll(stream);
    interfaces.vorbis->closeStream(stream);

    // Counted frames are the start of the reference; the end-of-stream page's frames are written
    // but not counted, and they are the rest of it.
    ASSERT_TRUE(decoded.sawEnd);
    ASSERT_LT(decoded.pcm.size(), reference.pcm.size());
    EXPECT_TRUE(std::equal(decoded.pcm.begin(), decoded.pcm.end(), reference.pcm.begin()));
    size_t rest = reference.pcm.size() - decoded.pcm.size();
    ASSERT_LE(rest, decoded.endBlock.size());
    EXPECT_TRUE(std::equal(reference.pcm.begin() + decoded.pcm.size(), reference.pcm.end(),
                           decoded.endBlock.begin()));

    EXPECT_TRUE(decoded.guardIntact);
    EXPECT_LE(decoded.largestBlock, VORBIS_BLOCK_FRAMES);
    // Every feed is 4096 bytes but the last, and the call after the last feed returns -1.
    ASSERT_GE(decoded.feeds.size(), 2u);
    EXPECT_EQ(decoded.feeds.back(), -1);
    for (size_t i = 0; i + 2 < decoded.feeds.size(); i++) EXPECT_EQ(decoded.feeds[i], VORBIS_FEED_SIZE);
    int last = decoded.feeds[decoded.feeds.size() - 2];
    EXPECT_EQ(last, GetParam().sizeMultipleOf4096 ? VORBIS_FEED_SIZE
                                                  : static_cast<int>(ogg.size() % VORBIS_FEED_SIZE));
    EXPECT_EQ(stream->pos, stream->size);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VorbisDecode,
    ::testing::Values(decodeCaset{"music", {2, 44100, 3 * 44100}, false},
                      // one page of silence holds far more frames than one block
                      decodeCaset{"silentStretch", {2, 44100, 5 * 44100, 22050, 4 * 44100}, false},
                      decodeCaset{"sizeMultipleOf4096", {2, 44100, 2 * 44100}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Vorbis, SilentStretchNeedsSeveralFullBlocks) {
    bytes ogg = makeOgg({2, 44100, 5 * 44100, 0, 5 * 44100});
    vorbis_streamt* stream = vorbis_openMemory("silence.ogg", ogg.data(), static_cast<int>(ogg.size()));
    decodet decoded = decodeAll(stream);
    interfaces.vorbis->closeStream(stream);
    EXPECT_EQ(decoded.largestBlock, VORBIS_BLOCK_FRAMES);
    EXPECT_TRUE(decoded.guardIntact);
    EXPECT_TRUE(std::all_of(decoded.pcm.begin(), decoded.pcm.end(), [](short s) { return s == 0; }));
}

// Where the audio pages begin: after the last page whose granule position is still 0.
size_t audioStart(const bytes& ogg) {
    size_t start = 0;
    for (size_t at = 0; at + 27 <= ogg.size(); at++) {
        if (std::memcmp(&ogg[at], "OggS", 4) != 0) continue;
        int64_t granule;
        std::memcpy(&granule, &ogg[at + 6], 8);
        if (granule != 0) break;
        size_t length = 27 + ogg[at + 26];
        for (int i = 0; i < ogg[at + 26]; i++) length += ogg[at + 27 + i];
        start = at + length;
    }
    return start;
}

// Damaged audio pages (flipped bytes, cut files) are skipped: decoding ends, stays inside the
// block, and never crashes.
TEST(Vorbis, DamagedAudioIsSkippedWithinTheBlock) {
    bytes good = makeOgg({2, 44100, 2 * 44100, 44100 / 2, 44100});
    size_t start = audioStart(good);
    ASSERT_GT(start, 0u);
    ASSERT_LT(start, good.size());
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 8; };
    for (int round = 0; round < 150; round++) {
        bytes ogg = good;
        if (round % 5 == 4) {
            ogg.resize(start + next() % (ogg.size() - start));
        } else {
            for (int flips = 1 + next() % 16; flips > 0; flips--)
                ogg[start + next() % (ogg.size() - start)] ^= static_cast<unsigned char>(1 + next() % 255);
        }
        vorbis_streamt* stream = vorbis_openMemory("damaged.ogg", ogg.data(), static_cast<int>(ogg.size()));
        decodet decoded = decodeAll(stream);
        interfaces.vorbis->closeStream(stream);
        ASSERT_TRUE(decoded.guardIntact) << "round " << round;
        ASSERT_LE(decoded.largestBlock, VORBIS_BLOCK_FRAMES) << "round " << round;
        ASSERT_EQ(decoded.feeds.back(), -1) << "round " << round;
    }
}

struct fatalCaset {
    const char* name;
    bytes data;
    const char* message;
};

void PrintTo(const fatalCaset& c, std::ostream* os) {
    *os << c.name;
}

class VorbisDeathTest : public ::testing::TestWithParam<fatalCaset> {};

TEST_P(VorbisDeathTest, RejectsTheFileWithItsMessage) {
    const bytes& data = GetParam().data;
    EXPECT_EXIT(vorbis_openMemory("test.ogg", data.data(), static_cast<int>(data.size())),
                ::testing::ExitedWithCode(255), GetParam().message);
}

bytes firstBytes(bytes data, size_t n) {
    data.resize(n);
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    Files, VorbisDeathTest,
    ::testing::Values(fatalCaset{"notOgg", bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
                                 "fatal error! Input does not appear to be an Ogg bitstream.\n"},
                      fatalCaset{"empty", bytes{},
                                 "fatal error! Input does not appear to be an Ogg bitstream.\n"},
                      fatalCaset{"oggWithoutVorbis", makeOggWithoutVorbis(),
                                 "fatal error! This Ogg bitstream does not contain Vorbis audio data.\n"},
                      fatalCaset{"truncatedHeaders", firstBytes(makeOgg({}), 300),
                                 "fatal error! test.ogg ends before its Vorbis headers are complete.\n"},
                      fatalCaset{"junkSetupHeader", makeOgg({2, 44100, 4410, 0, 0, 0, true}),
                                 "fatal error! test.ogg: the Vorbis setup header cannot be used.\n"},
                      fatalCaset{"mono", makeOgg({1, 44100, 4410}),
                                 "fatal error! test.ogg: the music must have 2 channels at 44100 Hz, not 1 "
                                 "channels at 44100 Hz.\n"},
                      fatalCaset{"rate48000", makeOgg({2, 48000, 4800}),
                                 "fatal error! test.ogg: the music must have 2 channels at 44100 Hz, not 2 "
                                 "channels at 48000 Hz.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine's path: the music is a member of the archive, unpacked into the temporary area.
void useArchiveWith(const char* name, const bytes& member) {
    std::vector<uint8_t> archive = rarwrite_archive({{name, member, 0x5a210000}}, {});
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    interfaces.file = file_getInterface();
}

// The music is unpacked straight into the pool, so a track larger than the 4 MiB temporary area
// (here a long comment makes it so) loads whole and decodes like the short one.
TEST(Vorbis, InitStreamReadsTheMusicFromTheArchive) {
    for (size_t padding : {size_t{0}, size_t{TEMP_SIZE} + 100000}) {
        bytes ogg = makeOgg({2, 44100, 44100, 0, 0, padding});
        useArchiveWith("data\\1.ogg", ogg);
        vorbis_streamt* stream = interfaces.vorbis->initStream("1.ogg");
        ASSERT_EQ(stream->size, static_cast<int>(ogg.size()));
        EXPECT_EQ(std::memcmp(stream->raw, ogg.data(), ogg.size()), 0);
        EXPECT_EQ(stream->vi.channels, 2);
        // The counted frames, then the end-of-stream page's frames (written, not counted).
        decodet decoded = decodeAll(stream);
        std::vector<short> reference = referenceDecode(ogg).pcm;
        ASSERT_TRUE(decoded.sawEnd);
        ASSERT_LE(decoded.pcm.size(), reference.size());
        size_t rest = reference.size() - decoded.pcm.size();
        ASSERT_LE(rest, decoded.endBlock.size());
        decoded.pcm.insert(decoded.pcm.end(), decoded.endBlock.begin(),
                           decoded.endBlock.begin() + long(rest));
        EXPECT_EQ(decoded.pcm, reference) << padding << " bytes of comment";
        interfaces.vorbis->closeStream(stream);
    }
}

void openMissingMusic() {
    useArchiveWith("data\\2.ogg", makeOgg({2, 44100, 4410}));
    interfaces.vorbis->initStream("1.ogg");
}

// A track larger than what the pool has left is refused by name before anything is taken.
void openMusicLargerThanThePool() {
    useArchiveWith("data\\long.ogg", makeOgg({2, 44100, 4410, 0, 0, 2 << 20}));
    interfaces.mem->free();
    interfaces.mem->init(1 << 20);
    interfaces.vorbis->initStream("long.ogg");
}

TEST(VorbisDeathTest, MissingOrTooLargeMusicIsFatal) {
    EXPECT_EXIT(openMissingMusic(), ::testing::ExitedWithCode(255),
                "unexpected error! size = interfaces.file->loadFile\\(oggfile, stream->raw\\) \\(file "
                "vorbis\\([0-9]+\\)\\) returned 0x0\n(.|\n)*fatal error! Input does not appear to be an Ogg "
                "bitstream.\n");
    EXPECT_EXIT(openMusicLargerThanThePool(), ::testing::ExitedWithCode(255),
                "fatal error! long.ogg does not fit in the memory pool: 2[0-9]{6} bytes, 1048576 left\n");
}

} // namespace
