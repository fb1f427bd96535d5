#include "tools/rarwrite/input.h"

#include "core/file.h"
#include "platform/rar_format.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

bool rarwrite_readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool rarwrite_writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool rarwrite_loadImage(const std::string& path, std::vector<uint8_t>& image, std::string& kind,
                        std::string& error) {
    if (!rarwrite_readFile(path, image, error)) return false;
    if (image.size() >= sizeof RAR_MARKER && std::memcmp(image.data(), RAR_MARKER, sizeof RAR_MARKER) == 0) {
        kind = "rar";
        return true;
    }
    size_t length;
    unsigned char* packed = file_readPacked(path.c_str(), &length);
    bool isArchive =
        packed && length >= sizeof RAR_MARKER && std::memcmp(packed, RAR_MARKER, sizeof RAR_MARKER) == 0;
    if (isArchive) image.assign(packed, packed + length);
    std::free(packed);
    if (!isArchive) {
        error = path + " is neither a RAR archive nor an executable with a packed archive";
        return false;
    }
    kind = "packed executable";
    return true;
}
