// brisk pack: an executable with a directory's files appended as its scrambled archive.
#include "tools/brisk/archive_options.h"
#include "tools/brisk/command.h"

#include "core/file.h"
#include "platform/selfexe.h"
#include "main/showlist.h"
#include "platform/rar/rar_format.h"
#include "tools/rarwrite/input.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Why PROGRAM is no player to pack behind, or "" for an ELF program or a Windows (PE) program.
// Either keeps running with data appended: the loaders map only what their headers name.
static std::string notAProgram(const std::vector<uint8_t>& program) {
    auto le16 = [&](size_t at) { return unsigned(program[at] | program[at + 1] << 8); };
    // ELF: the magic, then e_type at byte 16: 2 a fixed-address program, 3 a position-independent one.
    static const uint8_t elf[4] = {0x7f, 'E', 'L', 'F'};
    if (program.size() >= 20 && std::memcmp(program.data(), elf, 4) == 0) {
        unsigned type = le16(16);
        return type == 2 || type == 3 ? "" : "an ELF file, but not a program";
    }
    // PE: "MZ", at 0x3c the offset of "PE\0\0", then the file header, whose characteristics at
    // byte 18 of it say an executable image (0x0002) and not a library (0x2000).
    if (program.size() >= 0x40 && program[0] == 'M' && program[1] == 'Z') {
        size_t pe = le16(0x3c) | size_t(le16(0x3e)) << 16;
        static const uint8_t signature[4] = {'P', 'E', 0, 0};
        if (pe > program.size() - 24 || std::memcmp(program.data() + pe, signature, 4) != 0)
            return "an MZ file without a PE header, not a Windows program";
        unsigned characteristics = le16(pe + 4 + 18);
        return (characteristics & 0x0002) && !(characteristics & 0x2000)
                   ? ""
                   : "a Windows file, but not a program";
    }
    return "not an ELF or Windows program (EXECUTABLE is the player the data is packed behind)";
}

// The program part of EXECUTABLE: the whole file, or the part before the archive when it is packed
// already (packing again replaces the archive instead of adding a second one behind the first).
static std::vector<uint8_t> programOf(const std::string& path) {
    std::vector<uint8_t> program = brisk_readInput(path);
    if (std::string why = notAProgram(program); !why.empty()) throw brisk_error(path + ": " + why);
    long offset = file_packedOffset(path.c_str());
    if (offset < 0) return program;
    size_t length = 0;
    unsigned char* archive = file_readPacked(path.c_str(), &length);
    bool packed =
        archive && length >= sizeof RAR_MARKER && std::memcmp(archive, RAR_MARKER, sizeof RAR_MARKER) == 0;
    std::free(archive);
    if (packed) {
        std::printf("%s is packed already: its archive is replaced\n", path.c_str());
        program.resize(size_t(offset));
    }
    return program;
}

// The player to pack behind when EXECUTABLE is not given: the one installed beside this brisk,
// else the one its build made.
static std::string defaultPlayer() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::canonical(platform_selfExecutablePath(), ec);
    std::vector<std::string> places;
    if (!ec) places.push_back((self.parent_path() / "brisk-player").string());
    places.push_back(BRISK_BUILD_PLAYER);
    for (const std::string& place : places)
        if (std::filesystem::is_regular_file(place, ec)) return place;
    std::string looked;
    for (const std::string& place : places) looked += (looked.empty() ? "" : ", ") + place;
    throw brisk_error("no player to pack behind (looked for " + looked + "): give EXECUTABLE");
}

static const rarwrite_filet* findMember(const std::vector<rarwrite_filet>& files, const char* name) {
    std::string path = std::string("data\\") + name;
    for (const rarwrite_filet& file : files)
        if (stricomp(file.name.c_str(), path.c_str()) == 0) return &file;
    return nullptr;
}

// The show list is read as the player will read it, against the files packed beside it, so that a
// show the player would refuse is never packed. The show's music is loaded straight into the pool.
static bool checkShow(const std::vector<rarwrite_filet>& files, std::string& error, std::string& music) {
    main_showt show;
    main_defaultShow(&show);
    if (const rarwrite_filet* list = findMember(files, MAIN_SHOW_FILE)) {
        char fault[MAIN_ERROR_SIZE] = "";
        auto isMember = [](const char* name, const void* context) {
            return findMember(*static_cast<const std::vector<rarwrite_filet>*>(context), name) ? 1 : 0;
        };
        if (list->data.size() > MAIN_SHOW_MAX_BYTES)
            std::snprintf(fault, sizeof fault, "%zu bytes; a show list has at most %d", list->data.size(),
                          MAIN_SHOW_MAX_BYTES);
        else if (main_parseShow(reinterpret_cast<const char*>(list->data.data()), int(list->data.size()),
                                &show, fault) &&
                 main_checkShow(&show, isMember, &files, fault))
            fault[0] = 0;
        if (fault[0]) {
            error = std::string(MAIN_SHOW_FILE) + ": " + fault;
            return false;
        }
    }
    music = std::string("data\\") + show.music;
    return true;
}

static int runPack(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    brisk_archiveOptions options = brisk_takeArchiveOptions(args);
    brisk_rejectUnknownOptions(args);
    if (args.size() < 1 || args.size() > 2 || out.empty())
        throw brisk_usage_error{"expected DIR, EXECUTABLE (or none) and -o OUT"};
    if (args.size() == 1) {
        args.push_back(defaultPlayer());
        std::printf("packing behind %s\n", args[1].c_str());
    }
    if (std::string problem = files_folderProblem(args[0]); !problem.empty()) throw brisk_error(problem);
    brisk_checkOutput(out, args[0]);
    std::vector<uint8_t> program = programOf(args[1]), archive;
    files_allowReplacing(args[1]); // read whole: packing in place replaces it once the result is complete
    if (!brisk_archiveDirectory("brisk pack", args[0], options, archive, checkShow)) return 1;
    // A program: a new one is executable, one replaced keeps its permissions.
    brisk_writeOutput(out, rarwrite_packExecutable(program, std::move(archive)), FILES_MODE_PROGRAM);
    return 0;
}

BRISK_COMMAND(
    "pack", "DIR [EXECUTABLE] -o OUT " BRISK_ARCHIVE_USAGE,
    "copies EXECUTABLE to OUT with every file under DIR appended as its scrambled archive", runPack,
    "DIR         the data folder: every file under it becomes data\\<path> (see docs/data-folder.md)\n"
    "EXECUTABLE  the player, an ELF or Windows program; if it is packed already, its archive is\n"
    "            replaced.\n"
    "            Without it: brisk-player beside brisk, else the one brisk was built with\n"
    "-o OUT      the packed executable (OUT may be EXECUTABLE itself: it is replaced when complete,\n"
    "            keeping its permissions; a new OUT is executable). OUT may not be a file under DIR\n"
    "--store     store members uncompressed\n"
    "--solid     compress all members as one stream (smaller, slower to load a late member)\n"
    "--all       also files and folders whose names start with \".\" (left out by default)\n"
    "A show list DIR/show.json must name scenes and music that DIR holds (docs/making-a-show.md).\n"
    "Refused: links leading outside DIR or to folders, names with \"..\", and names the engine's\n"
    "lookup cannot tell apart (it ignores letter case; / \\ _ match one another). A link to a\n"
    "file inside DIR is stored under its own name with the target's bytes.");
