// brisk pack: an executable with a directory's files appended as its scrambled archive.
#include "tools/brisk/command.h"

#include "tools/rarwrite/input.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdio>
#include <filesystem>

static int runPack(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    rarwrite_optionst options;
    options.store = brisk_takeFlag(args, "--store");
    options.solid = brisk_takeFlag(args, "--solid");
    if (args.size() != 2 || out.empty()) throw brisk_usage_error{"expected DIR, EXECUTABLE and -o OUT"};
    std::vector<uint8_t> program, archive;
    std::string error;
    if (!rarwrite_readFile(args[1], program, error)) {
        std::fprintf(stderr, "brisk pack: %s\n", error.c_str());
        return 1;
    }
    if (!rarwrite_directoryArchive("brisk pack", args[0], options, archive)) return 1;
    if (!rarwrite_writeFile(out, rarwrite_packExecutable(program, std::move(archive)), error)) {
        std::fprintf(stderr, "brisk pack: %s\n", error.c_str());
        return 1;
    }
    // The result runs like the executable it was made from.
    std::error_code ec;
    std::filesystem::permissions(out, std::filesystem::status(args[1], ec).permissions(), ec);
    return 0;
}

BRISK_COMMAND("pack", "DIR EXECUTABLE -o OUT [--store] [--solid]",
              "copies EXECUTABLE to OUT with every file under DIR appended as its scrambled archive",
              runPack);
