#include "core/file.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/memsys.h"
#include "platform/rar/rar.h"
#include "platform/selfexe.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static unsigned char* archiveImage;
static size_t archiveLength;
static bool archiveOpen;
static unsigned char* workBuffer; // the decoder's 1 MiB window
static rar_unpack20t decoder;

static const file_interfacet file_Interface = {file_initSystem, file_loadFile, file_loadFileToTemp,
                                               file_freeSystem};

const file_interfacet* file_getInterface() {
    return &file_Interface;
}

void file_initSystem(void* param) {
    InitZRARLib(param);
}

void file_freeSystem() {}

void file_useArchive(unsigned char* image, size_t length) {
    std::free(archiveImage);
    archiveImage = image;
    archiveLength = image ? length : 0;
    archiveOpen = true;
    if (!workBuffer) workBuffer = static_cast<unsigned char*>(std::malloc(RAR_WINDOW_SIZE));
}

void InitZRARLib(void*) {
    size_t length;
    unsigned char* image = file_readPacked(platform_selfExecutablePath(), &length);
    file_useArchive(image, length);
}

static bool sameName(const char* storedName, const void* wanted) {
    return stricomp(storedName, static_cast<const char*>(wanted)) == 0;
}

int UnpackFile(unsigned char* destination, int* count, const char* path, const char*) {
    *count = 0;
    if (!archiveOpen || !archiveImage || !workBuffer) return 0;
    // The destination's size is not passed: the temporary area is the one buffer whose size is
    // known; any other destination is trusted to hold the member, up to what a count can say.
    bool toTemp = interfaces.mem && destination == interfaces.mem->temparea;
    decoder.window = workBuffer;
    rar_extractiont extraction{destination, toTemp ? uint64_t{TEMP_SIZE} : uint64_t{INT_MAX}, 0, {}};
    rar_status status = rar_extract(archiveImage, archiveLength, sameName, path, &decoder, &extraction);
    if (status == RAR_TOO_LARGE) {
        uint64_t size = extraction.member.unpackedSize;
        error_fatal("%s is too large to load: %d bytes, the limit is %d\n", path,
                    size > INT_MAX ? INT_MAX : static_cast<int>(size), toTemp ? TEMP_SIZE : INT_MAX);
    }
    if (status != RAR_OK) {
        // The engine treats every failure as "not found"; a damaged or unsupported member says why.
        if (status != RAR_NOT_FOUND) std::fprintf(stderr, "%s: %s\n", path, rar_statusText(status));
        return 0;
    }
    *count = static_cast<int>(extraction.count);
    return 1;
}

int file_loadFile(const char* name, void* destination) {
    int count = 0;
    // A longer name cannot be a member this system asks for; it is not found.
    if (std::strlen(name) > FILE_NAME_MAX) return 0;
    char* path = GetFileName(name);
    UnpackFile(static_cast<unsigned char*>(destination), &count, path, nullptr);
    if (interfaces.log) {
        interfaces.log->addLine("unpack file: ");
        interfaces.log->addLine(path);
        interfaces.log->addLine("\n");
    }
    return count;
}

long file_memberSize(const char* name) {
    if (!archiveImage || std::strlen(name) > FILE_NAME_MAX) return -1;
    const char* path = GetFileName(name);
    rar_archivet archive;
    if (rar_open(&archive, archiveImage, archiveLength) != RAR_OK) return -1;
    for (rar_membert member; rar_nextMember(&archive, &member);)
        if (!rar_isDirectory(member) && stricomp(member.name.c_str(), path) == 0)
            return member.unpackedSize > LONG_MAX ? LONG_MAX : static_cast<long>(member.unpackedSize);
    return -1;
}

int file_loadFileToTemp(const char* name) {
    return file_loadFile(name, mem_getInterface()->temparea);
}
