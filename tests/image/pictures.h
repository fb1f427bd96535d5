// Test pictures: a synthetic RGB picture, PNM files, JPEGs made from them by the libjpeg-turbo
// command-line programs, and a small TGA writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct picturet {
    int width = 0, height = 0, channels = 0; // 1 grey, 3 RGB
    std::vector<unsigned char> bytes;        // rows top first, channels bytes per pixel
};

// Gradients, a checkerboard and a disc: smooth areas and hard edges in every channel.
picturet syntheticPicture(int width, int height);

std::string scratchDirectory();
std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

void writePNM(const std::string& path, const picturet& picture);
picturet readPNM(const std::string& path); // P5 or P6 with maxval 255; empty on failure

// Encodes the picture with `cjpeg options`; empty when the program fails.
std::vector<unsigned char> encodeJPEG(const picturet& picture, const std::string& options);
// The independent decoding: `djpeg` to PNM.
picturet decodeWithDjpeg(const std::vector<unsigned char>& jpeg);

// An 18-byte TGA header followed by pixel bytes (the caller supplies them in file order).
std::vector<unsigned char> tgaFile(int type, int width, int height, int bits,
                                   const std::vector<unsigned char>& pixels);
