// `brisk image`: pictures on disk and in a packed executable, plain and resampled, against the
// independent decoder and the engine's own operations.
#include "fixture.h"
#include "pictures.h"

#include "image/loaders.h"
#include "tools/rarwrite/rarwrite.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using Tool = ImageSystem;

const std::string brisk = std::string(BRISK_BINARY_DIR) + "/tools/brisk";

// Returns the status from std::system, 0 when the tool succeeded. The arguments pass through the
// shell, so a name with a backslash needs quotes; stderr is dropped, so a test that wants the
// message builds its own command.
int run(const std::string& arguments) {
    return std::system((brisk + " image " + arguments + " 2>/dev/null").c_str());
}

// R,G,B,A bytes of a PNG, or nothing.
std::vector<unsigned char> readPNG(const std::string& path, int& width, int& height) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    // The format has to be set between the two calls: the first fills png from the file's header,
    // and both PNG_IMAGE_SIZE and the conversion in the second follow the format chosen here.
    png.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    return pixels;
}

// Widens a decoded picture to the layout readPNG returns. With three channels, 1, 2, 3 becomes 1,
// 2, 3, 255; with one channel the offsets fall back to 0, so a grey 7 becomes 7, 7, 7, 255.
std::vector<unsigned char> rgbaOf(const picturet& picture) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < picture.bytes.size(); i += picture.channels)
        out.insert(out.end(), {picture.bytes[i], picture.bytes[i + (picture.channels == 3 ? 1 : 0)],
                               picture.bytes[i + (picture.channels == 3 ? 2 : 0)], 255});
    return out;
}

TEST_F(Tool, WritesTheDecodedPixelsAsPng) {
    const std::string dir = scratchDirectory();
    // Neither side is a multiple of the 16-pixel blocks that 2x2 sampling gives, so the right and
    // bottom blocks are only partly shown.
    const std::vector<unsigned char> jpeg = encodeJPEG(syntheticPicture(70, 45), "-progressive -sample 2x2");
    writeBytes(dir + "a.JPEG", jpeg);
    ASSERT_EQ(run(dir + "a.JPEG -o " + dir + "a.png"), 0);
    int width = 0, height = 0;
    EXPECT_EQ(readPNG(dir + "a.png", width, height), rgbaOf(decodeWithDjpeg(jpeg)));
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 45);

    // Resampled: the same bytes as the engine's resample of the same record.
    ASSERT_EQ(run(dir + "a.JPEG --resample 128 64 -o " + dir + "r.png"), 0);
    const std::vector<unsigned char> resampled = readPNG(dir + "r.png", width, height);
    // The record needs writable bytes and jpeg is const, hence the copy. It must stay alive while
    // parseJPEG reads through image.raw.
    std::vector<unsigned char> copy = jpeg;
    imaget image{0, 0, 0, 0, 0, static_cast<int>(copy.size()), copy.data()};
    interfaces.image->parseJPEG(&image);
    interfaces.image->resample(&image, 128, 64);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(resampled, std::vector<unsigned char>(image.raw, image.raw + 128 * 64 * 4));
    std::filesystem::remove_all(dir);
}

TEST_F(Tool, ReadsMembersOfAPackedExecutable) {
    const std::string dir = scratchDirectory();
    const std::vector<unsigned char> tga = tgaFile(2, 2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The member is stored under data\, but the command below asks for menu\go.tga: the tool
    // supplies the prefix.
    const std::vector<uint8_t> archive = rarwrite_archive({{"data\\menu\\go.tga", tga, 0}}, {});
    writeBytes(dir + "demo", rarwrite_packExecutable(std::vector<uint8_t>(5000, 0x90), archive));
    // Single quotes stop the shell from taking the backslash as an escape. The part after the
    // colon names the member.
    ASSERT_EQ(run("'" + dir + "demo:menu\\go.tga' -o " + dir + "go.png"), 0);
    int width = 0, height = 0;
    EXPECT_EQ(readPNG(dir + "go.png", width, height),
              (std::vector<unsigned char>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
    EXPECT_NE(run("'" + dir + "demo:menu\\absent.tga' -o " + dir + "x.png"), 0);
    std::filesystem::remove_all(dir);
}

TEST_F(Tool, FailsOnWhatTheEngineRejects) {
    const std::string dir = scratchDirectory();
    writeBytes(dir + "rle.tga", tgaFile(10, 2, 2, 24, std::vector<unsigned char>(12, 0)));
    writeBytes(dir + "junk.jpg", std::vector<unsigned char>(100, 0x42));
    // Written out instead of using run, which would discard the message checked below.
    const std::string command =
        brisk + " image " + dir + "rle.tga -o " + dir + "x.png 2>" + dir + "errors.txt";
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::vector<unsigned char> errors = readBytes(dir + "errors.txt");
    EXPECT_NE(std::string(errors.begin(), errors.end()).find(dir + "rle.tga: TGA image type 10"),
              std::string::npos);
    EXPECT_NE(run(dir + "junk.jpg -o " + dir + "x.png"), 0);
    EXPECT_NE(run(dir + "picture.bmp -o " + dir + "x.png"), 0);
    // All three failing commands name x.png as their output, so this one check covers them all.
    EXPECT_FALSE(std::filesystem::exists(dir + "x.png"));
    std::filesystem::remove_all(dir);
}

} // namespace
