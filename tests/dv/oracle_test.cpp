// Clips encoded by the ffmpeg program decode to the very pixels its own decoder gives (deblocking
// off), with Simple and Advanced Simple tools; B-frame streams are refused.
#include "clips.h"

#include "platform/vdec/vdec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Oracle = ClipTest;

// The trailing slash matters, because file names are appended to this string directly.
// encodeWithFfmpeg creates the folder, so it has to run before anything else is written here.
const std::string dir = std::string(BRISK_BINARY_DIR) + "/dv_oracle/";

// Both output streams are discarded and only exit status 0 counts as success. The command passes
// through the shell unquoted, so a space in a path would split it into two arguments.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A moving test picture, 30 frames of 128 × 64, encoded by ffmpeg with the given options.
std::string encodeWithFfmpeg(const std::string& name, const std::string& options) {
    std::filesystem::create_directories(dir);
    std::string path = dir + name + ".m4v";
    // -y overwrites the clip of an earlier run instead of stopping. Failure is reported as an
    // empty path, which both tests assert on before using it.
    if (!run("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=128x64:rate=30 -frames:v 30 -c:v mpeg4 " +
             options + " -f m4v " + path))
        return "";
    return path;
}

TEST_F(Oracle, ClipsDecodeToTheSamePixelsAsTheReferenceDecoder) {
    if (!run("ffmpeg -version")) GTEST_SKIP() << "the ffmpeg program is not installed";
    const struct {
        const char* name;
        const char* options;
    } cases[] = {
        {"simple", "-bf 0 -q:v 6"},
        {"advanced_simple_qpel_4mv", "-bf 0 -q:v 6 -flags +mv4+qpel"},
        {"coarse_long_gop", "-bf 0 -q:v 20 -g 300"},
    };
    for (const auto& c : cases) {
        std::string stream = encodeWithFfmpeg(c.name, c.options);
        ASSERT_FALSE(stream.empty()) << c.name;
        std::string raw = dir + c.name + ".bgr0";
        ASSERT_TRUE(
            run("ffmpeg -nostdin -y -i " + stream + " -f rawvideo -pix_fmt bgr0 -sws_flags bicubic " + raw));
        std::ifstream in(raw, std::ios::binary);
        std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), {});

        dvtool_clip packed;
        std::string error;
        dvtool_encodeOptions copy;
        copy.copy = true;
        ASSERT_TRUE(dvtool_encode(stream, copy, packed, error)) << error;
        dvt* clip = read(dvtool_write(packed));
        ASSERT_NE(clip, nullptr) << c.name;
        ASSERT_EQ(clip->frameCount, 30) << c.name;
        // 30 × 128 × 64 × 4 is 983040 bytes. The loop below indexes expected by frame, so a
        // shorter file must stop the test here or want would point past its end.
        ASSERT_EQ(expected.size(), size_t(30 * 128 * 64 * 4)) << c.name;
        interfaces.dv->decBegin(clip, &clip->image);
        int32_t off = 0;
        // Set before the first decode, so that no compared picture is made with postprocessing on.
        vdec_call(clip, VDEC_SET_POSTPROC, clip->decoder, &off);
        // Frames are decoded in order from 0, since predicted frames build on earlier ones. Frame
        // i starts at byte i × 32768 of the raw file.
        for (int i = 0; i < 30; ++i) {
            interfaces.dv->decDecode(clip, i, &clip->image);
            const uint8_t* want = expected.data() + size_t(i) * 128 * 64 * 4;
            int differing = 0;
            // Byte 3 of each pixel is bgr0 filler and is skipped. The sum counts bytes, so one
            // wrong pixel can add up to 3.
            for (int p = 0; p < 128 * 64 * 4; ++p) differing += p % 4 != 3 && clip->image.raw[p] != want[p];
            EXPECT_EQ(differing, 0) << c.name << " frame " << i;
        }
    }
}

TEST_F(Oracle, StreamsWithBFramesAreRefused) {
    if (!run("ffmpeg -version")) GTEST_SKIP() << "the ffmpeg program is not installed";
    std::string stream = encodeWithFfmpeg("bframes", "-bf 2 -q:v 6");
    ASSERT_FALSE(stream.empty());
    dvtool_clip packed;
    std::string error;
    dvtool_encodeOptions copy;
    copy.copy = true;
    EXPECT_FALSE(dvtool_encode(stream, copy, packed, error));
    // The text is checked too, so a refusal for another reason does not pass.
    EXPECT_NE(error.find("is a B-frame"), std::string::npos) << error;
}

} // namespace
