// brisk extract: one member, or all, through the engine's own decoder and name matching.
#include "tools/brisk/command.h"

#include "core/file.h"
#include "platform/rar/rar.h"
#include "tools/rarwrite/input.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

// 1 << 30 is 1073741824 bytes. The limit is on the size a member claims, and a claim of exactly
// this much is still accepted.
#define EXTRACT_MAX_MEMBER (uint64_t{1} << 30)

// For a name typed by the user: stricomp compares as the engine's lookup does, so a different
// letter case or separator still finds the member.
static bool sameName(const char* storedName, const void* wanted) {
    return stricomp(storedName, static_cast<const char*>(wanted)) == 0;
}

// For names read from the archive itself. With sameName, members stored as a_b and a\b would both
// match either name, and extractAll could write one member's bytes under the other's path.
static bool exactName(const char* storedName, const void* wanted) {
    return std::strcmp(storedName, static_cast<const char*>(wanted)) == 0;
}

// Extracts the member matched by match; first asks for its size with no room, then for its bytes.
static rar_status extract(const std::vector<uint8_t>& image, rar_matcht match, const std::string& wanted,
                          std::vector<uint8_t>& data, std::string& storedName) {
    // The unpacking state points to the window without owning it, so both are kept here until the
    // second call is done.
    auto state = std::make_unique<rar_unpack20t>();
    std::unique_ptr<uint8_t[]> window(new uint8_t[RAR_WINDOW_SIZE]);
    state->window = window.get();
    rar_extractiont extraction{nullptr, 0, 0, {}};
    rar_status status =
        rar_extract(image.data(), image.size(), match, wanted.c_str(), state.get(), &extraction);
    // With no room offered, a member that has bytes answers RAR_TOO_LARGE and its header fills
    // extraction.member. On another status the second call is skipped and data stays as the caller
    // passed it.
    if (status == RAR_TOO_LARGE) {
        // Comes before the resize, so that a size claimed in a header cannot ask for an unlimited
        // amount of memory.
        if (extraction.member.unpackedSize > EXTRACT_MAX_MEMBER)
            throw brisk_error(extraction.member.name + ": claims " +
                              std::to_string(extraction.member.unpackedSize) +
                              " bytes, more than this extracts");
        data.resize(extraction.member.unpackedSize);
        // The whole record is set anew, so nothing from the sizing call carries over into the real
        // one.
        extraction = {data.data(), data.size(), 0, {}};
        status = rar_extract(image.data(), image.size(), match, wanted.c_str(), state.get(), &extraction);
    }
    storedName = extraction.member.name;
    return status;
}

static std::vector<uint8_t> loadArchive(const std::string& path) {
    std::vector<uint8_t> image;
    std::string kind, error;
    if (!rarwrite_loadImage(path, image, kind, error)) throw brisk_error(error);
    return image;
}

// Every member under folder, named by its stored path without the leading data\ (so that the folder
// packs again as it was); a name that would leave the folder is refused.
static int extractAll(const std::string& archivePath, const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<uint8_t> image = loadArchive(archivePath);
    rar_archivet archive;
    if (rar_status status = rar_open(&archive, image.data(), image.size()); status != RAR_OK)
        throw brisk_error(archivePath + ": " + rar_statusText(status));
    std::vector<rar_membert> members;
    // All headers are walked before a file or folder is created, so a damaged archive is refused
    // with nothing extracted. The walk ends the same way at the end and at damage, which is why
    // archive.damaged is looked at afterwards.
    for (rar_membert member; rar_nextMember(&archive, &member);) members.push_back(member);
    if (archive.damaged)
        throw brisk_error(archivePath + ": a block does not fit in the archive (truncated or damaged)");
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
        throw brisk_error(folder + ": is a file, not a folder");
    brisk_progress progress("extracting " + archivePath);
    int failed = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        progress.update(i, members.size());
        const rar_membert& member = members[i];
        std::string relative = member.name;
        for (char& c : relative)
            if (c == '\\') c = '/';
        if (relative.rfind("data/", 0) == 0) relative.erase(0, 5);
        // Worked out on the text alone, after data/ is gone, so that ".." counts from the target
        // folder. data\menu\go.tga becomes menu/go.tga; data\..\x becomes ../x and is refused;
        // data\a\..\b becomes b and is accepted.
        fs::path path = fs::path(relative).lexically_normal();
        // path.empty() must be tested before *path.begin(), which has nothing to read in an empty
        // path. A refused member counts as failed and the others still go on.
        if (relative.empty() || path.is_absolute() || path.empty() || *path.begin() == "..") {
            std::fprintf(stderr, "brisk extract: %s: refused, the name leads outside %s\n",
                         member.name.c_str(), folder.c_str());
            failed++;
            continue;
        }
        fs::path target = fs::path(folder) / path;
        if (rar_isDirectory(member)) {
            fs::create_directories(target, ec);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        std::vector<uint8_t> data;
        std::string storedName, error;
        // A bad status is counted below and the loop continues, but a member claiming more than
        // EXTRACT_MAX_MEMBER throws and ends the run.
        rar_status status = extract(image, exactName, member.name, data, storedName);
        if (status != RAR_OK || !rarwrite_writeFile(target.string(), data, error)) {
            progress.finish();
            std::fprintf(stderr, "brisk extract: %s: %s\n", member.name.c_str(),
                         status != RAR_OK ? rar_statusText(status) : error.c_str());
            failed++;
        }
    }
    progress.finish();
    // The first number covers folders and refused members too, not just the files written.
    std::printf("%zu members, %d failed, into %s\n", members.size(), failed, folder.c_str());
    return failed ? 1 : 0;
}

static int runExtract(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    std::string all = brisk_takeOption(args, "--all");
    brisk_rejectUnknownOptions(args);
    if (!all.empty()) {
        if (args.size() != 1 || !out.empty()) throw brisk_usage_error{"--all DIR takes FILE only"};
        return extractAll(args[0], all);
    }
    if (args.size() != 2) throw brisk_usage_error{"expected FILE and MEMBER (or FILE --all DIR)"};
    if (!out.empty()) brisk_checkOutput(out, args[0]);
    std::vector<uint8_t> image = loadArchive(args[0]), data;
    std::string storedName, error;
    // The name is tried as typed first, then in the engine's form, so both data\menu\go.tga and
    // menu/go.tga find the same member. The second try is made only for RAR_NOT_FOUND; another
    // failure means the member was found or the archive is at fault, and it is reported as it is.
    rar_status status = extract(image, sameName, args[1], data, storedName);
    // The engine's own form: a name relative to the archive's data folder.
    if (status == RAR_NOT_FOUND && args[1].size() <= FILE_NAME_MAX)
        status = extract(image, sameName, GetFileName(args[1].c_str()), data, storedName);
    if (status != RAR_OK) {
        // The joined text is a temporary that lives until the fprintf call ends, so its c_str()
        // may be used inside this statement but not kept.
        std::fprintf(stderr, "brisk extract: %s: %s\n", args[1].c_str(),
                     status == RAR_NOT_FOUND ? ("no such member in " + args[0]).c_str()
                                             : rar_statusText(status));
        return 1;
    }
    // data\menu\go.tga gives go.tga. Without a separator find_last_of returns npos, and npos + 1
    // wraps to 0, which keeps the whole name.
    if (out.empty()) out = storedName.substr(storedName.find_last_of("\\/") + 1);
    if (!rarwrite_writeFile(out, data, error)) throw brisk_error(error);
    return 0;
}

BRISK_COMMAND(
    "extract", "FILE MEMBER [-o OUT] | FILE --all DIR",
    "extracts MEMBER (its stored name, or a name under data\\ as the engine asks) from a RAR archive "
    "or a packed executable to OUT (default: its base name), or every member into DIR",
    runExtract,
    "FILE       a RAR archive or an executable with a packed archive\n"
    "MEMBER     matched as the engine matches names: letter case and / \\ _ do not matter\n"
    "-o OUT     where to write the member (default: its base name in the current folder)\n"
    "--all DIR  every member into DIR by its stored path, without the leading data\\, so that\n"
    "           `brisk pack DIR ...` packs the same files again; names leading outside DIR are\n"
    "           refused");
