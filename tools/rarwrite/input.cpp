/*
 * Loads an archive image from either of two kinds of file, and passes plain reads and writes on to
 * the shared file helpers. The loader first looks for the RAR marker at the start of the file, and
 * only then tries to extract a packed archive.
 */
#include "tools/rarwrite/input.h"

#include "core/file.h"
#include "platform/rar/rar_format.h"
#include "tools/files/files.h"

#include <cstdlib>
#include <cstring>

bool rarwrite_readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    return files_read(path, bytes, error);
}

bool rarwrite_writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return files_write(path, bytes, error);
}

bool rarwrite_loadImage(const std::string& path, std::vector<uint8_t>& image, std::string& kind,
                        std::string& error) {
    if (!rarwrite_readFile(path, image, error)) return false;
    if (image.size() >= sizeof RAR_MARKER && std::memcmp(image.data(), RAR_MARKER, sizeof RAR_MARKER) == 0) {
        kind = "rar";
        return true;
    }
    // From here image still holds the raw file: the success path replaces it, and the error
    // message uses it to tell an empty file from an unsuitable one.
    size_t length;
    unsigned char* packed = file_readPacked(path.c_str(), &length);
    bool isArchive =
        packed && length >= sizeof RAR_MARKER && std::memcmp(packed, RAR_MARKER, sizeof RAR_MARKER) == 0;
    if (isArchive) image.assign(packed, packed + length);
    std::free(packed);
    if (!isArchive) {
        error =
            path + ": " +
            (image.empty() ? "empty file" : "neither a RAR archive nor an executable with a packed archive");
        return false;
    }
    kind = "packed executable";
    return true;
}
