/*
 * Makes the pictures and files that the image tests decode. syntheticPicture computes pixels,
 * writePNM stores them for cjpeg, and encodeJPEG reads the result back; decodeWithDjpeg goes the
 * other way through readPNM, giving a reference that does not depend on the decoder under test.
 * The programs exchange files in a scratch directory and must be on the path. Failures come back
 * as empty values, so callers check for them.
 */
#include "pictures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

// Each channel has its own pattern, so swapped channels or shifted rows change the result.
picturet syntheticPicture(int width, int height) {
    picturet picture{width, height, 3, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &picture.bytes[(static_cast<size_t>(y) * width + x) * 3];
            const int dx = x - width / 2, dy = y - height / 3;
            // Compares squared distances to avoid a root. For 203x77 the disc has its centre at
            // (101, 25) and a radius of 19.
            const bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
            // Runs from 0 at the left to 255 at the right edge; a picture one pixel wide divides
            // by 1 instead of 0.
            p[0] = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<unsigned char>(disc ? 250 : y * 255 / (height > 1 ? height - 1 : 1));
            // Squares of 8 pixels, the side of a JPEG block.
            p[2] = static_cast<unsigned char>(((x / 8 + y / 8) % 2) ? 220 : 30);
        }
    return picture;
}

std::string scratchDirectory() {
    std::string pattern = ::testing::TempDir() + "brisk_image_XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) return ::testing::TempDir();
    return pattern + "/";
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void writePNM(const std::string& path, const picturet& picture) {
    std::ostringstream header;
    // The header is text and the pixels follow raw; exactly one newline may stand between 255 and
    // the first pixel byte.
    header << (picture.channels == 1 ? "P5" : "P6") << "\n"
           << picture.width << " " << picture.height << "\n255\n";
    std::string text = header.str();
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), picture.bytes.begin(), picture.bytes.end());
    writeBytes(path, bytes);
}

picturet readPNM(const std::string& path) {
    const std::vector<unsigned char> bytes = readBytes(path);
    std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    if ((magic != "P5" && magic != "P6") || maxval != 255) return {};
    const int channels = magic == "P5" ? 1 : 3;
    // The stream stops right after maxval, so 1 skips the single whitespace byte. Skipping more
    // would lose pixels whose value happens to look like a space.
    const size_t start = static_cast<size_t>(in.tellg()) + 1,
                 count = static_cast<size_t>(width) * height * channels;
    // A file cut short is refused as a whole, so a returned picture has all its bytes.
    if (start + count > bytes.size()) return {};
    return {width, height, channels,
            std::vector<unsigned char>(bytes.begin() + start, bytes.begin() + start + count)};
}

std::vector<unsigned char> encodeJPEG(const picturet& picture, const std::string& options) {
    const std::string dir = scratchDirectory();
    writePNM(dir + "in.pnm", picture);
    // The shell splits options at spaces, which lets one string carry several switches.
    const std::string command = "cjpeg " + options + " -outfile " + dir + "out.jpg " + dir + "in.pnm";
    std::vector<unsigned char> jpeg;
    if (std::system(command.c_str()) == 0) jpeg = readBytes(dir + "out.jpg");
    std::filesystem::remove_all(dir);
    return jpeg;
}

picturet decodeWithDjpeg(const std::vector<unsigned char>& jpeg) {
    const std::string dir = scratchDirectory();
    writeBytes(dir + "in.jpg", jpeg);
    const std::string command = "djpeg -pnm -outfile " + dir + "out.pnm " + dir + "in.jpg";
    // Stays empty, with width 0, when djpeg fails.
    picturet picture;
    if (std::system(command.c_str()) == 0) picture = readPNM(dir + "out.pnm");
    std::filesystem::remove_all(dir);
    return picture;
}

std::vector<unsigned char> tgaFile(int type, int width, int height, int bits,
                                   const std::vector<unsigned char>& pixels) {
    // Fields not set below stay 0, among them the image descriptor in byte 17.
    std::vector<unsigned char> file(18, 0);
    file[2] = static_cast<unsigned char>(type);
    // Sides are little-endian: 640 is stored as 80 02.
    file[12] = static_cast<unsigned char>(width);
    file[13] = static_cast<unsigned char>(width >> 8);
    file[14] = static_cast<unsigned char>(height);
    file[15] = static_cast<unsigned char>(height >> 8);
    file[16] = static_cast<unsigned char>(bits);
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}
