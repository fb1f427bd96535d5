// brisk rar: a directory as a plain RAR 2.0 archive, for other tools to read.
#include "tools/brisk/command.h"

#include "tools/rarwrite/input.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdio>

static int runRar(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    rarwrite_optionst options;
    options.store = brisk_takeFlag(args, "--store");
    options.solid = brisk_takeFlag(args, "--solid");
    if (args.size() != 1 || out.empty()) throw brisk_usage_error{"expected DIR and -o OUT.rar"};
    std::vector<uint8_t> archive;
    std::string error;
    if (!rarwrite_directoryArchive("brisk rar", args[0], options, archive) ||
        !rarwrite_writeFile(out, archive, error)) {
        if (!error.empty()) std::fprintf(stderr, "brisk rar: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

BRISK_COMMAND("rar", "DIR -o OUT.rar [--store] [--solid]",
              "writes every file under DIR as data\\<path> into a plain RAR 2.0 archive", runRar);
