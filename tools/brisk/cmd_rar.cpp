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
    bool all = brisk_takeFlag(args, "--all");
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1 || out.empty()) throw brisk_usage_error{"expected DIR and -o OUT.rar"};
    brisk_checkOutput(out, args[0]);
    std::vector<uint8_t> archive;
    brisk_progress progress("compressing " + args[0]);
    bool made =
        rarwrite_directoryArchive("brisk rar", args[0], options, archive, all,
                                  [&](uint64_t done, uint64_t total) { progress.update(done, total); });
    progress.finish();
    if (!made) return 1;
    brisk_writeOutput(out, archive);
    return 0;
}

BRISK_COMMAND("rar", "DIR -o OUT.rar [--store] [--solid] [--all]",
              "writes every file under DIR as data\\<path> into a plain RAR 2.0 archive", runRar,
              "The members are chosen and named as `brisk pack` does (see `brisk pack --help`).");
