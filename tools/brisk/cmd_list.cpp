// brisk list: the members of a RAR archive or of an executable's packed archive, and the show the
// player would play from it.
#include "tools/brisk/command.h"

#include "core/file.h"
#include "main/scenes.h"
#include "platform/rar/rar.h"
#include "tools/rarwrite/input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* methodName(uint8_t method) {
    static const char* const names[] = {"store", "fastest", "fast", "normal", "good", "best"};
    return method >= 0x30 && method <= 0x35 ? names[method - 0x30] : "unknown";
}

// The show in playing order, read by the player's own code from this archive (nothing for an
// archive that holds neither a show list nor one of the presentation's scenes). False after the
// player's message when its show list is broken.
static bool printShow(const std::vector<uint8_t>& image, const std::string& file) {
    auto* copy = static_cast<unsigned char*>(std::malloc(image.size() ? image.size() : 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, image.data(), image.size());
    file_useArchive(copy, image.size());
    bool listed = file_memberSize(MAIN_SHOW_FILE) >= 0;
    main_showt show;
    char error[MAIN_ERROR_SIZE];
    if (!main_readShow(&show, error)) {
        std::fprintf(stderr, "brisk list: %s: %s\n", file.c_str(), error);
        return false;
    }
    bool present[MAIN_SCENES_MAX], any = listed;
    for (int k = 0; k < show.count; ++k) any |= present[k] = listed || file_memberSize(show.scenes[k]) >= 0;
    if (!any) return true; // not a player's data: no show to speak of
    std::printf("\nshow, in playing order (%s):\n",
                listed ? "from " MAIN_SHOW_FILE : "no " MAIN_SHOW_FILE ": the presentation's own");
    for (int k = 0; k < show.count; ++k)
        std::printf("%4d  %s%s\n", k + 1, show.scenes[k], present[k] ? "" : " (missing)");
    std::printf("music %s%s\n", show.music, listed || file_memberSize(show.music) >= 0 ? "" : " (missing)");
    return true;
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
    return printShow(image, args[0]) ? 0 : 1;
}

BRISK_COMMAND(
    "list", "FILE",
    "lists the members of a RAR archive or of a packed executable, and the show's scenes in playing "
    "order",
    runList);
