// brisk list: the members of a RAR archive or of an executable's packed archive.
#include "tools/brisk/command.h"

#include "platform/rar.h"
#include "tools/rarwrite/input.h"

#include <cstdio>

static const char* methodName(uint8_t method) {
    static const char* const names[] = {"store", "fastest", "fast", "normal", "good", "best"};
    return method >= 0x30 && method <= 0x35 ? names[method - 0x30] : "unknown";
}

static int runList(const brisk_args& args) {
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1) throw brisk_usage_error{"expected FILE"};
    std::vector<uint8_t> image;
    std::string kind, error;
    if (!rarwrite_loadImage(args[0], image, kind, error)) {
        std::fprintf(stderr, "brisk list: %s\n", error.c_str());
        return 1;
    }
    rar_archivet archive;
    if (rar_status status = rar_open(&archive, image.data(), image.size()); status != RAR_OK) {
        std::fprintf(stderr, "brisk list: %s: %s\n", args[0].c_str(), rar_statusText(status));
        return 1;
    }
    std::printf("%s (%s%s, %zu bytes of archive)\n", args[0].c_str(), kind.c_str(),
                archive.mainFlags & RAR_MAIN_SOLID ? ", solid" : "", image.size());
    std::printf("%-40s %10s %10s %4s %-7s %8s\n", "name", "unpacked", "packed", "ver", "method", "crc32");
    rar_membert member;
    while (rar_nextMember(&archive, &member)) {
        const char* note = rar_isDirectory(member)             ? " (folder)"
                           : member.flags & RAR_FILE_ENCRYPTED ? " (encrypted)"
                                                               : "";
        std::printf("%-40s %10llu %10llu %d.%d %-7s %08x%s\n", member.name.c_str(),
                    static_cast<unsigned long long>(member.unpackedSize),
                    static_cast<unsigned long long>(member.packedSize), member.unpackVersion / 10,
                    member.unpackVersion % 10, methodName(member.method), member.crc, note);
    }
    if (archive.damaged) {
        std::fprintf(stderr, "brisk list: %s: a block does not fit in the archive (truncated or damaged)\n",
                     args[0].c_str());
        return 1;
    }
    return 0;
}

BRISK_COMMAND("list", "FILE", "lists the members of a RAR archive or of a packed executable", runList);
