// The program's own packed data, checked once before anything is shown: a file cut short, with
// bytes appended, or unreadable is named in one line instead of failing member by member later.
#include "core/file.h"
#include "platform/rar/rar_format.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

uint32_t le(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

// How far the archive's blocks reach whole: the offset after the last block that fits in the
// image, and whether the walk ended where an archive may end (an end block, or the image's end).
size_t wholeBlocks(const unsigned char* image, size_t size, bool* complete) {
    size_t at = sizeof RAR_MARKER;
    *complete = false;
    while (at < size) {
        if (size - at < 7) return at;
        const unsigned char* head = image + at;
        unsigned type = head[2], flags = le(head + 3, 2), headSize = le(head + 5, 2);
        if (headSize < 7 || headSize > size - at) return at;
        uint64_t data = 0;
        if (type == RAR_BLOCK_FILE) {
            if (headSize < 32) return at;
            data = le(head + 7, 4);
            if (flags & RAR_FILE_LARGE) {
                if (headSize < 36) return at;
                data |= uint64_t{le(head + 32, 4)} << 32;
            }
        } else if (flags & RAR_LONG_BLOCK) {
            if (headSize < 11) return at;
            data = le(head + 7, 4);
        }
        if (data > size - at - headSize) return at;
        at += headSize + size_t(data);
        if (type == RAR_BLOCK_END) {
            *complete = true;
            return at;
        }
    }
    *complete = at == size;
    return at;
}

// An archive starts at offset: its marker, then a main header whose CRC holds once unscrambled
// (a marker-like constant inside the program has none).
bool archiveAt(const std::vector<unsigned char>& file, size_t offset) {
    const size_t mainEnd = sizeof RAR_MARKER + RAR_MAIN_HEADER_SIZE;
    if (file.size() - offset < mainEnd || std::memcmp(&file[offset], RAR_MARKER, sizeof RAR_MARKER) != 0)
        return false;
    std::vector<unsigned char> start(file.begin() + long(offset), file.begin() + long(offset + mainEnd));
    file_scramble(start.data(), start.size());
    const unsigned char* main = start.data() + sizeof RAR_MARKER;
    if (main[2] != RAR_BLOCK_MAIN || le(main + 5, 2) != RAR_MAIN_HEADER_SIZE) return false;
    uint32_t crc = uint32_t(crc32(0, main + 2, RAR_MAIN_HEADER_SIZE - 2));
    return (crc & 0xffff) == le(main, 2);
}

} // namespace

bool file_checkPacked(const char* path, const char* shownName, char* message, size_t size) try {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path, "rb"), std::fclose);
    std::vector<unsigned char> file;
    bool read = in != nullptr;
    if (in) {
        unsigned char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0)
            file.insert(file.end(), chunk, chunk + n);
        read = !std::ferror(in.get());
    }
    if (!read) {
        std::snprintf(message, size, "%s: cannot read the program's own file: %s", shownName,
                      std::strerror(errno));
        return false;
    }
    long offset = file_packedOffset(path);
    size_t start = 0, length = 0;
    bool trailer = offset >= 0 && size_t(offset) + FILE_TRAILER_SIZE <= file.size();
    if (trailer) {
        start = size_t(offset), length = file.size() - FILE_TRAILER_SIZE - start;
    } else {
        // No trailer: cut short or with bytes after it, if an archive is still there.
        bool found = false;
        for (size_t at = file.size(); at-- > 0 && !found;) found = archiveAt(file, at) && (start = at, true);
        if (!found) {
            std::snprintf(message, size, "%s: no packed data found", shownName);
            return false;
        }
        length = file.size() - start;
    }
    // Unscrambled where it lies: the file's copy is not needed afterwards.
    unsigned char* image = file.data() + start;
    file_scramble(image, length);
    bool complete;
    size_t reach = wholeBlocks(image, length, &complete);
    if (trailer && complete && reach == length) return true;
    std::snprintf(message, size,
                  "%s: the packed data is damaged or cut short (the archive ends at byte %zu of %zu)",
                  shownName, start + reach, file.size());
    return false;
} catch (const std::bad_alloc&) {
    std::snprintf(message, size, "%s: out of memory while reading the program's own file", shownName);
    return false;
}
