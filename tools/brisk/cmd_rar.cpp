// brisk rar: a directory as a plain RAR 2.0 archive, for other tools to read.
#include "tools/brisk/archive_options.h"
#include "tools/brisk/command.h"

static int runRar(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    brisk_archiveOptions options = brisk_takeArchiveOptions(args);
    // Runs after both takers, which remove what they recognise from args: an option still there is
    // unknown, and only DIR should remain.
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1 || out.empty()) throw brisk_usage_error{"expected DIR and -o OUT.rar"};
    brisk_checkOutput(out);
    std::vector<uint8_t> archive;
    // The archive is built whole in memory, so a failure here exits with 1 before
    // brisk_writeOutput is reached.
    if (!brisk_archiveDirectory("brisk rar", args[0], options, archive)) return 1;
    brisk_writeOutput(out, archive);
    return 0;
}

// BRISK_ARCHIVE_USAGE has to expand to a string literal, as it is joined to the text before it.
BRISK_COMMAND("rar", "DIR -o OUT.rar " BRISK_ARCHIVE_USAGE,
              "writes every file under DIR as data\\<path> into a plain RAR 2.0 archive", runRar,
              "The members are chosen and named as `brisk pack` does (see `brisk pack --help`).");
