// brisk extract: one member, through the engine's own decoder and name matching.
#include "tools/brisk/command.h"

#include "core/file.h"
#include "platform/rar.h"
#include "tools/rarwrite/input.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

static bool sameName(const char* storedName, const void* wanted) {
    return stricomp(storedName, static_cast<const char*>(wanted)) == 0;
}

// Extracts the member named wanted; first asks for its size with no room, then for its bytes.
static rar_status extract(const std::vector<uint8_t>& image, const std::string& wanted,
                          std::vector<uint8_t>& data, std::string& storedName) {
    auto state = std::make_unique<rar_unpack20t>();
    std::unique_ptr<uint8_t[]> window(new uint8_t[RAR_WINDOW_SIZE]);
    state->window = window.get();
    rar_extractiont extraction{nullptr, 0, 0, {}};
    rar_status status =
        rar_extract(image.data(), image.size(), sameName, wanted.c_str(), state.get(), &extraction);
    if (status == RAR_TOO_LARGE) {
        data.resize(extraction.member.unpackedSize);
        extraction = {data.data(), data.size(), 0, {}};
        status = rar_extract(image.data(), image.size(), sameName, wanted.c_str(), state.get(), &extraction);
    }
    storedName = extraction.member.name;
    return status;
}

static int runExtract(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    if (args.size() != 2) throw brisk_usage_error{"expected FILE and MEMBER"};
    std::vector<uint8_t> image, data;
    std::string kind, error, storedName;
    if (!rarwrite_loadImage(args[0], image, kind, error)) {
        std::fprintf(stderr, "brisk extract: %s\n", error.c_str());
        return 1;
    }
    rar_status status = extract(image, args[1], data, storedName);
    // The engine's own form: a name relative to the archive's data folder.
    if (status == RAR_NOT_FOUND && args[1].size() <= FILE_NAME_MAX)
        status = extract(image, GetFileName(args[1].c_str()), data, storedName);
    if (status != RAR_OK) {
        std::fprintf(stderr, "brisk extract: %s: %s\n", args[1].c_str(), rar_statusText(status));
        return 1;
    }
    if (out.empty()) out = storedName.substr(storedName.find_last_of("\\/") + 1);
    if (!rarwrite_writeFile(out, data, error)) {
        std::fprintf(stderr, "brisk extract: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

BRISK_COMMAND(
    "extract", "FILE MEMBER [-o OUT]",
    "extracts MEMBER (its stored name, or a name under data\\ as the engine asks) from a RAR archive "
    "or a packed executable to OUT (default: its base name)",
    runExtract);
