// Reading an archive for the tools: a plain .rar file, or an executable with a packed archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fills image with the archive bytes (unscrambled when the file is a packed executable) and kind
// with "rar" or "packed executable"; false with a message when the file holds neither.
bool rarwrite_loadImage(const std::string& path, std::vector<uint8_t>& image, std::string& kind,
                        std::string& error);

// Reads a whole file; false with a message on failure (tools/files/files.h).
bool rarwrite_readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Writes a whole file through a temporary name, replacing it; false with a message on failure.
bool rarwrite_writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
