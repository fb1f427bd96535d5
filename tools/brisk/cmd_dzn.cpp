// brisk dzn build SOURCE -o OUT.dzn | brisk dzn info FILE [--frames]
#include "tools/brisk/command.h"
#include "tools/dzn/dzn.h"

#include <cstdio>

static int dznBuild(brisk_args& args) {
    std::string out = brisk_takeOption(args, "-o");
    dzn_options options;
    while (true) {
        std::string folder = brisk_takeOption(args, "--pictures");
        if (folder.empty()) break;
        options.pictureFolders.push_back(folder);
    }
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1 || out.empty()) throw brisk_usage_error{"build needs SOURCE and -o OUT.dzn"};
    brisk_readInput(args[0], DZN_MAX_SOURCE); // names a missing source or a folder before anything else
    brisk_checkOutput(out, args[0]);
    brisk_progress progress("compiling " + args[0]);
    options.progress = [&](uint64_t done, uint64_t total) { progress.update(done, total); };
    std::vector<uint8_t> file;
    try {
        file = dzn_write(dzn_compileFile(args[0], options));
        dzn_checkWritten(out, file);
    } catch (const dzn_error& error) {
        progress.finish();
        std::fprintf(stderr, "brisk dzn: %s\n", error.what());
        return 1;
    }
    progress.finish();
    brisk_writeOutput(out, file);
    return 0;
}

static int dznInfo(brisk_args& args) {
    bool frames = brisk_takeFlag(args, "--frames");
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1) throw brisk_usage_error{"info needs one FILE"};
    std::vector<uint8_t> file = brisk_readInput(args[0], DZN_MAX_FILE);
    return dzn_info(args[0], file, frames, stdout, stderr);
}

static int dzn(const brisk_args& arguments) {
    brisk_args args = arguments;
    if (args.empty()) throw brisk_usage_error{"needs build or info"};
    std::string verb = args[0];
    args.erase(args.begin());
    if (verb == "build") return dznBuild(args);
    if (verb == "info") return dznInfo(args);
    throw brisk_usage_error{"unknown verb '" + verb + "'"};
}

BRISK_COMMAND(
    "dzn", "build SOURCE.json -o OUT.dzn [--pictures DIR]... | info FILE.dzn [--frames]",
    "compile an animation source into a DZN file, or validate a DZN file and print its structure", dzn,
    "build   compiles SOURCE.json (docs/dzn-source.md) into OUT.dzn; OUT may not be the source.\n"
    "        Nothing is written unless the player's own reader accepts the result.\n"
    "  --pictures DIR  where to look for a picture that is not found relative to the source:\n"
    "                  DIR/<path as written>, then DIR/<file name>; may be given more than once\n"
    "info    checks FILE.dzn with the player's reader and prints its bitmaps, shapes and timelines\n"
    "  --frames        also every command of every frame\n"
    "Exit status: 0 done, 1 a fault in the source or file (named in the message), 2 a bad command line.");
