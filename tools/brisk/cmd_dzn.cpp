// brisk dzn build SOURCE -o OUT.dzn | brisk dzn info FILE [--frames]
#include "tools/brisk/command.h"
#include "tools/dzn/dzn.h"

#include <cstdio>
#include <fstream>
#include <iterator>

static int dznBuild(brisk_args& args) {
    std::string out = brisk_takeOption(args, "-o");
    if (args.size() != 1 || out.empty()) throw brisk_usage_error{"build needs SOURCE and -o OUT.dzn"};
    try {
        std::vector<uint8_t> file = dzn_write(dzn_compileFile(args[0]));
        std::ofstream stream(out, std::ios::binary);
        stream.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (!stream.flush()) throw dzn_error(out + ": cannot write");
    } catch (const dzn_error& error) {
        std::fprintf(stderr, "brisk dzn: %s\n", error.what());
        return 1;
    }
    return 0;
}

static int dznInfo(brisk_args& args) {
    bool frames = brisk_takeFlag(args, "--frames");
    if (args.size() != 1) throw brisk_usage_error{"info needs one FILE"};
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "brisk dzn: %s: cannot open\n", args[0].c_str());
        return 1;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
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

BRISK_COMMAND("dzn", "build SOURCE.json -o OUT.dzn | info FILE.dzn [--frames]",
              "compile an animation source into a DZN file, or validate a DZN file and print its structure",
              dzn);
