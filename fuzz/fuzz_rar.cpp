// The archive reader as the file module drives it: a packed executable's trailer is found and the
// archive unscrambled, every member header is walked, and every member is extracted.
#include "core/file.h"
#include "platform/rar/rar.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static bool anyName(const char* stored, const void* wanted) {
    return std::string(stored) == static_cast<const char*>(wanted);
}

static void extractEveryMember(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> window(RAR_WINDOW_SIZE), output(1 << 20);
    static auto state = std::make_unique<rar_unpack20t>();
    state->window = window.data();
    rar_archivet walk;
    if (rar_open(&walk, data, size) != RAR_OK) {
        rar_extractiont x{output.data(), output.size(), 0, {}};
        if (rar_extract(data, size, anyName, "a", state.get(), &x) != RAR_NOT_AN_ARCHIVE) std::abort();
        return;
    }
    std::vector<std::string> names;
    rar_membert member;
    while (rar_nextMember(&walk, &member) && names.size() < 64) names.push_back(member.name);
    for (const std::string& name : names) {
        rar_extractiont x{output.data(), output.size(), 0, {}};
        rar_status status = rar_extract(data, size, anyName, name.c_str(), state.get(), &x);
        // The file module reports a failure in these words: each status must have its own.
        if (!std::strcmp(rar_statusText(status), "unknown status")) std::abort();
    }
    // A name that is not there (or an empty one that is).
    rar_extractiont x{output.data(), output.size(), 0, {}};
    rar_status status = rar_extract(data, size, anyName, "", state.get(), &x);
    if (!std::strcmp(rar_statusText(status), "unknown status")) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the path: a bare archive, or a packed executable read from a file.
    if (size < 1) return 0;
    if (data[0] & 1) {
        extractEveryMember(data + 1, size - 1);
        return 0;
    }
    static int fd = memfd_create("packed", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != ssize_t(size - 1)) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    size_t length = 0;
    unsigned char* archive = file_readPacked(path, &length);
    // The listing tools find the archive by the same trailer: both must agree on whether there is one.
    if ((file_packedOffset(path) >= 0) != (archive != nullptr)) std::abort();
    if (archive) {
        // The packing tool's trailer for the same program and archive must lead to the same archive.
        long offset = file_packedOffset(path);
        std::vector<uint8_t> repacked(data + 1, data + size - FILE_TRAILER_SIZE);
        repacked.resize(repacked.size() + FILE_TRAILER_SIZE);
        file_makeTrailer(repacked.data(), size_t(offset), &repacked[repacked.size() - FILE_TRAILER_SIZE]);
        size_t again = 0;
        unsigned char* reread = nullptr;
        if (ftruncate(fd, 0) == 0 &&
            pwrite(fd, repacked.data(), repacked.size(), 0) == ssize_t(repacked.size()))
            reread = file_readPacked(path, &again);
        if (!reread || again != length || std::memcmp(reread, archive, length) != 0) std::abort();
        std::free(reread);
        extractEveryMember(archive, length);
    }
    std::free(archive);
    return 0;
}
