#include "tools/brisk/command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

static std::map<std::string, brisk_command>& commands() {
    static std::map<std::string, brisk_command> table;
    return table;
}

bool brisk_register(const brisk_command& command) {
    commands()[command.name] = command;
    return true;
}

std::string brisk_takeOption(brisk_args& args, const std::string& name, const std::string& fallback) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return fallback;
    if (it + 1 == args.end()) throw brisk_usage_error{name + " needs a value"};
    std::string value = *(it + 1);
    args.erase(it, it + 2);
    return value;
}

bool brisk_takeFlag(brisk_args& args, const std::string& name) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return false;
    args.erase(it);
    return true;
}

static void printHelp(FILE* out) {
    std::fprintf(out, "brisk: the demo maker's toolbox\n\nusage: brisk COMMAND [ARGS]\n\n");
    for (const auto& [name, command] : commands())
        std::fprintf(out, "  brisk %s %s\n      %s\n", name.c_str(), command.usage, command.summary);
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
        !std::strcmp(argv[1], "-h")) {
        printHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    auto it = commands().find(argv[1]);
    if (it == commands().end()) {
        std::fprintf(stderr, "brisk: unknown command '%s' (try 'brisk help')\n", argv[1]);
        return 2;
    }
    brisk_args args(argv + 2, argv + argc);
    try {
        return it->second.run(args);
    } catch (const brisk_usage_error& error) {
        std::fprintf(stderr, "brisk %s: %s\nusage: brisk %s %s\n", argv[1], error.message.c_str(), argv[1],
                     it->second.usage);
        return 2;
    }
}
