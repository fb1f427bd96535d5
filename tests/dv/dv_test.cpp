// The clip module: file layout, the frame cursor, in-order decoding into B, G, R pictures, several
// clips at once, loading through the file system.
#include "clips.h"

#include "platform/vdec/vdec.h"
#include "tools/rarwrite/rarwrite.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Clip = ClipTest;

// A clip whose frames are exactly `sizes` bytes: the encoded frames padded with zero bytes.
std::vector<uint8_t> paddedClip(const std::vector<int>& sizes) {
    // The low quality keeps the encoded frames small, so that they fit into the sizes asked for.
    std::vector<uint8_t> file = numberedClip(16, 16, int(sizes.size()), 20);
    dvtool_clip clip{16, 16, {}};
    for (size_t i = 0; i < sizes.size(); ++i) {
        size_t at = frameOffset(file, int(i)), size = size_t(readWord(file, DV_HEADER_SIZE + 8 * i));
        // A frame larger than its wanted size would be cut by the resize below instead of padded.
        EXPECT_LE(size, size_t(sizes[i]));
        clip.frames.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
        clip.frames.back().resize(size_t(sizes[i]), 0);
    }
    return dvtool_write(clip);
}

TEST_F(Clip, FramesFollowTheTableBackToBack) {
    // Receives the address of the file's copy in the pool, which turns the data pointers of the
    // index back into file offsets.
    unsigned char* image;
    dvt* clip = read(paddedClip({100, 50, 70}), nullptr, &image);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->width, 16);
    EXPECT_EQ(clip->height, 16);
    EXPECT_EQ(clip->frame, 0);
    ASSERT_EQ(clip->frameCount, 3);
    // The first frame starts after the 56-byte header and three 8-byte entries, at 80; the next
    // ones follow at 80 + 100 = 180 and 180 + 50 = 230.
    const int sizes[] = {100, 50, 70}, offsets[] = {80, 180, 230};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(clip->index[i].size, sizes[i]);
        EXPECT_EQ(clip->index[i].data - image, offsets[i]) << "frame " << i;
    }
}

TEST_F(Clip, AFrameTableAwayFromTheHeaderIsFollowedByItsFrames) {
    std::vector<uint8_t> file = paddedClip({100, 50});
    file.insert(file.begin() + DV_HEADER_SIZE, 24, 0xEE); // 24 bytes before the table
    // The header word at byte 24 holds the gap between header and table. Without it the inserted
    // bytes would be read as table entries.
    writeWord(file, 24, 24);
    unsigned char* image;
    dvt* clip = read(file, nullptr, &image);
    ASSERT_NE(clip, nullptr);
    // Header, gap and two 8-byte entries come first: 56 + 24 + 16 = 96, and the second frame lies
    // 100 bytes further on.
    EXPECT_EQ(clip->index[0].data - image, DV_HEADER_SIZE + 24 + 16);
    EXPECT_EQ(clip->index[1].data - image, DV_HEADER_SIZE + 24 + 16 + 100);
}

TEST_F(Clip, DecodesEachFrameInOrderIntoBgrPictures) {
    dvt* clip = read(numberedClip(64, 32, 12));
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(interfaces.dv->decBegin(clip, &clip->image), 0);
    EXPECT_EQ(clip->image.width, 64);
    EXPECT_EQ(clip->image.height, 32);
    EXPECT_EQ(clip->image.format, uint32_t(IMAGE_FORMAT_BGRA));
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(interfaces.dv->decDecode(clip, i, &clip->image), 0);
        // The four corners of the 64 x 32 picture, so a wrong row length or a picture that was
        // only partly written shows up.
        for (int p : {0, 63, 64 * 31, 64 * 32 - 1}) {
            rgbt c = pixel(clip, p), want = frameColour(i);
            // The coding is lossy, hence the tolerance. Red moves by 8 from frame to frame, so a
            // difference of up to 3 cannot be mistaken for a neighbouring frame.
            EXPECT_NEAR(c.r, want.r, 3) << "frame " << i << " pixel " << p;
            EXPECT_NEAR(c.g, want.g, 3) << "frame " << i << " pixel " << p;
            EXPECT_NEAR(c.b, want.b, 3) << "frame " << i << " pixel " << p;
        }
    }
}

TEST_F(Clip, GetNextFrameWalksTheClipAndWraps) {
    dvt* clip = read(numberedClip(16, 16, 3));
    ASSERT_NE(clip, nullptr);
    interfaces.dv->decBegin(clip, &clip->image);
    // The call that shows the last frame returns 1 and has already set the cursor back to 0: call
    // 2 shows frame 2, returns 1 and leaves 0, and call 3 shows frame 0 again.
    const int last[] = {0, 0, 1, 0, 0, 1}, next[] = {1, 2, 0, 1, 2, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(interfaces.dv->getNextFrame(clip, &clip->image), last[k]) << "call " << k;
        EXPECT_EQ(clip->frame, next[k]) << "call " << k;
        EXPECT_EQ(frameFromColour(pixel(clip, 0).r, pixel(clip, 0).g), k % 3) << "call " << k;
    }
}

// Each clip has its own decoder; selecting it before every frame keeps their references apart.
TEST_F(Clip, TwoClipsDecodedAlternatelyKeepTheirOwnFrames) {
    dvt* a = read(numberedClip(32, 32, 8));
    dvt* b = read(numberedClip(16, 32, 40));
    ASSERT_TRUE(a && b);
    interfaces.dv->decBegin(a, &a->image);
    interfaces.dv->decBegin(b, &b->image);
    // The clips differ in size and pace, so at i = 3 clip a shows frame 3 while b shows 7. A
    // picture built on the other clip's reference would give the wrong number.
    for (int i = 0; i < 8; ++i) {
        interfaces.dv->decDecode(a, i, &a->image);
        interfaces.dv->decDecode(b, 2 * i, &b->image); // b runs at twice the pace
        interfaces.dv->decDecode(b, 2 * i + 1, &b->image);
        EXPECT_EQ(frameFromColour(pixel(a, 0).r, pixel(a, 0).g), i);
        EXPECT_EQ(frameFromColour(pixel(b, 0).r, pixel(b, 0).g), 2 * i + 1);
    }
}

TEST_F(Clip, NullClipsAndFramesOutsideTheClipAreRefused) {
    imaget image{};
    EXPECT_EQ(interfaces.dv->decBegin(nullptr, &image), -1);
    EXPECT_EQ(interfaces.dv->decDecode(nullptr, 0, &image), -1);
    EXPECT_EQ(interfaces.dv->getNextFrame(nullptr, &image), -1);
    // Ending a null clip counts as success, unlike the three calls before it.
    EXPECT_EQ(interfaces.dv->decEnd(nullptr), 0);
    dvt* clip = read(numberedClip(16, 16, 2));
    interfaces.dv->decBegin(clip, &clip->image);
    // With two frames the valid numbers are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(interfaces.dv->decDecode(clip, 2, &clip->image), -1);
    EXPECT_EQ(interfaces.dv->decDecode(clip, -1, &clip->image), -1);
}

// A released clip decodes nothing, not even through the instance of the clip decoded last: that
// one's references stay its own, and its larger frames never land in the smaller picture.
TEST_F(Clip, AReleasedClipDecodesNothingAndLeavesTheOtherAlone) {
    dvt* big = read(numberedClip(64, 64, 8));
    dvt* small = read(numberedClip(16, 16, 8));
    ASSERT_TRUE(big && small);
    EXPECT_EQ(interfaces.dv->decDecode(small, 0, &small->image), -1); // not begun
    interfaces.dv->decBegin(big, &big->image);
    interfaces.dv->decBegin(small, &small->image);
    for (int i = 0; i < 3; ++i) {
        // The big clip is decoded after the small one, so it is the clip decoded last when the
        // small one is released.
        interfaces.dv->decDecode(small, i, &small->image);
        interfaces.dv->decDecode(big, i, &big->image);
    }
    EXPECT_EQ(interfaces.dv->decEnd(small), 0);
    // The picture outlives the decoder: it is still read after decEnd, here and in the comparison
    // at the end.
    std::vector<uint8_t> picture(small->image.raw, small->image.raw + 16 * 16 * 4);
    // What follows the small picture in the pool: a larger picture written there would reach it.
    auto* after = static_cast<uint8_t*>(interfaces.mem->malloc(64 * 64 * 4));
    // The block is as large as the big picture, 16384 bytes, against 1024 for the small one. A big
    // frame written into the small picture would run on behind it and overwrite the pattern.
    std::memset(after, 0xA5, 64 * 64 * 4);
    for (int i = 3; i < 8; ++i) {
        EXPECT_EQ(interfaces.dv->decDecode(small, i, &small->image), -1) << "frame " << i;
        ASSERT_EQ(interfaces.dv->decDecode(big, i, &big->image), 0);
        EXPECT_EQ(frameFromColour(pixel(big, 0).r, pixel(big, 0).g), i) << "frame " << i;
    }
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), small->image.raw));
    EXPECT_EQ(std::count(after, after + 64 * 64 * 4, uint8_t(0xA5)), 64 * 64 * 4);
    EXPECT_EQ(interfaces.dv->decEnd(small), 0); // twice is harmless
}

// A frame the decoder cannot use leaves the picture of the frame before it, byte for byte.
TEST_F(Clip, ARejectedFrameKeepsThePreviousPicture) {
    std::vector<uint8_t> file = numberedClip(32, 16, 6);
    size_t at = frameOffset(file, 3), size = size_t(readWord(file, DV_HEADER_SIZE + 8 * 3));
    // The size stays the same, so the table still fits. Neighbouring values of k * 37 differ
    // modulo 256, so no two zero bytes come together.
    for (size_t k = 0; k < size; ++k) file[at + k] = uint8_t(0x5A ^ (k * 37)); // no start code in it
    dvt* clip = read(file);
    ASSERT_NE(clip, nullptr);
    interfaces.dv->decBegin(clip, &clip->image);
    std::vector<uint8_t> before;
    for (int i = 0; i < 4; ++i) {
        // Taken just before frame 3 is tried, so it holds the picture of frame 2.
        if (i == 3) before.assign(clip->image.raw, clip->image.raw + 32 * 16 * 4);
        interfaces.dv->decDecode(clip, i, &clip->image);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), clip->image.raw));
}

TEST_F(Clip, DeblockingChangesACoarseClipOnlySlightly) {
    // A picture of sharp-edged squares, coarsely quantised so that its blocks show.
    dvtool_clip source;
    std::string error;
    ASSERT_TRUE(dvtool_encodePictures(
        64, 64, 1,
        [](int, uint8_t* rgba) {
            for (int p = 0; p < 64 * 64; ++p) {
                int x = p % 64, y = p / 64;
                // The fields are 5 x 7 pixels, so many of their edges fall inside the 8 x 8 coding
                // blocks, where coarse quantisation leaves visible errors.
                uint8_t v = uint8_t(((x / 5 + y / 7) % 2) ? 220 : 30 + x);
                rgba[4 * p] = v, rgba[4 * p + 1] = uint8_t(255 - v), rgba[4 * p + 2] = uint8_t(y * 3);
                rgba[4 * p + 3] = 255;
            }
        },
        1, source, error))
        << error;
    std::vector<uint8_t> file = dvtool_write(source);
    std::vector<uint8_t> pictures[2];
    // Each level reads the clip anew and gets its own decoder, so the two pictures differ only by
    // the postprocessing.
    for (int level : {0, DV_POSTPROCESSING}) {
        dvt* clip = read(file);
        ASSERT_NE(clip, nullptr);
        interfaces.dv->decBegin(clip, &clip->image);
        int32_t value = level;
        // The level can be set only once decBegin has made the decoder, and must be set before the
        // frame is decoded.
        ASSERT_EQ(vdec_call(clip, VDEC_SET_POSTPROC, clip->decoder, &value), VDEC_OK);
        interfaces.dv->decDecode(clip, 0, &clip->image);
        pictures[level ? 1 : 0].assign(clip->image.raw, clip->image.raw + 64 * 64 * 4);
    }
    long differing = 0, total = 0;
    // Every fourth byte is alpha and is left out of the sums.
    for (size_t i = 0; i < pictures[0].size(); ++i)
        if (i % 4 != 3) {
            int d = std::abs(pictures[0][i] - pictures[1][i]);
            differing += d != 0;
            total += d;
        }
    EXPECT_GT(differing, 0) << "level 59 deblocks";
    // The divisor counts the alpha bytes too, 16384 against 12288 colour bytes, so the limit of 8
    // allows a mean colour difference of about 10.7.
    EXPECT_LT(double(total) / double(pictures[0].size()), 8.0) << "deblocking smooths, it does not repaint";
}

// ---- Through the file system ----

struct ClipFiles : ClipTest {
    void SetUp() override {
        // The base set-up comes first because it fills in the interfaces and starts the pool.
        ClipTest::SetUp();
        std::vector<uint8_t> notClip = {'R', 'I', 'F', 'F', 1, 2, 3, 4};
        std::vector<uint8_t> archive =
            rarwrite_archive({{"data\\intro.dv", numberedClip(32, 32, 4), 0}, {"data\\movie.dv", notClip, 0}},
                             rarwrite_optionst{});
        // The archive vector ends with this method, so the file system gets a copy that lasts
        // through the test.
        auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
        std::memcpy(image, archive.data(), archive.size());
        file_useArchive(image, archive.size());
    }
    void TearDown() override {
        // The archive is withdrawn before the base class frees the pool.
        file_useArchive(nullptr, 0);
        ClipTest::TearDown();
    }
};

// The archive stores the member as data\intro.dv, while the caller asks for intro.dv without the
// folder.
TEST_F(ClipFiles, AMemberLoadsIntoAClip) {
    dvt* clip = interfaces.dv->loadDV("intro.dv");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->frameCount, 4);
    EXPECT_EQ(interfaces.dv->decBegin(clip, &clip->image), 0);
}

TEST_F(ClipFiles, AMissingFileOrAWrongMagicIsReportedAndGivesNull) {
    // The first report quotes the source text of the failed check, so rewording that expression in
    // the loader changes the expected string.
    const struct {
        const char* name;
        const char* report;
    } cases[] = {
        {"absent.dv", "unexpected error! size = interfaces.file->loadFileToTemp(dvfile) (file dv("},
        {"movie.dv", "unexpected error! DV error: movie.dv not a DV file!"},
    };
    for (const auto& c : cases) {
        // Capturing must start before the load and ends when the text is fetched, so each case
        // sees only its own report.
        testing::internal::CaptureStderr();
        EXPECT_EQ(interfaces.dv->loadDV(c.name), nullptr) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.report), std::string::npos) << c.name;
    }
}

} // namespace
