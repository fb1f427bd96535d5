/*
 * Finds the subcommand named by the first argument, runs it and turns its result or exception into
 * the exit status. Commands enter the table through brisk_register before main starts; main then
 * either prints help from their texts or passes the remaining arguments to runCommand.
 */
#include "tools/brisk/command.h"

#include "core/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

// The table is created on first use, because commands register during static initialisation, whose
// order across source files is not fixed. The map also keeps the help list sorted by name.
static std::map<std::string, brisk_command>& commands() {
    static std::map<std::string, brisk_command> table;
    return table;
}

bool brisk_register(const brisk_command& command) {
    // A second command with the same name replaces the first. The result only gives BRISK_COMMAND
    // a value to initialise its constant with.
    commands()[command.name] = command;
    return true;
}

static void printHelp(FILE* out) {
    std::fprintf(out, "brisk: the demo maker's toolbox\n\nusage: brisk COMMAND [ARGS]\n"
                      "       brisk COMMAND --help   (the command's options)\n\n");
    for (const auto& [name, command] : commands())
        std::fprintf(out, "  brisk %s %s\n      %s\n", name.c_str(), command.usage, command.summary);
}

static void printCommandHelp(const brisk_command& command) {
    std::printf("usage: brisk %s %s\n\n%s\n", command.name, command.usage, command.summary);
    if (command.details) std::printf("\n%s\n", command.details);
}

// Every way a command can fail ends here in one message naming the command, and a status: 2 for a
// bad command line, 1 for anything else. Nothing escapes as an abort.
static int runCommand(const brisk_command& command, const brisk_args& args) {
    const char* name = command.name;
    try {
        return command.run(args);
    } catch (const brisk_usage_error& error) {
        std::fprintf(stderr, "brisk %s: %s\nusage: brisk %s %s\n", name, error.message.c_str(), name,
                     command.usage);
        // brisk_usage_error does not derive from std::exception, so it needs this handler of its
        // own to get status 2.
        return 2;
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught ahead of std::exception, its base, to add the file last asked for;
        // an empty name adds nothing.
        const char* loading = file_lastAsked();
        std::fprintf(stderr, "brisk %s: out of memory%s%s\n", name, *loading ? " while loading " : "",
                     loading);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brisk %s: %s\n", name, error.what());
    } catch (...) {
        std::fprintf(stderr, "brisk %s: failed with an unexpected error\n", name);
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
        !std::strcmp(argv[1], "-h")) {
        // "brisk help COMMAND" is the same as "brisk COMMAND --help".
        if (argc == 3 && commands().count(argv[2])) {
            // The count test comes first because operator[] would insert an empty command for an
            // unknown name.
            printCommandHelp(commands()[argv[2]]);
            return 0;
        }
        // Help that was asked for is output with status 0; a missing command is an error, on
        // stderr with status 2.
        printHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    auto it = commands().find(argv[1]);
    if (it == commands().end()) {
        std::fprintf(stderr, "brisk: unknown command '%s' (try 'brisk help')\n", argv[1]);
        return 2;
    }
    brisk_args args(argv + 2, argv + argc);
    // "--help" counts anywhere, even as an option's value, while "-h" counts only in first place
    // and is otherwise left to the command.
    bool help =
        std::find(args.begin(), args.end(), "--help") != args.end() || (!args.empty() && args[0] == "-h");
    if (help) {
        printCommandHelp(it->second);
        return 0;
    }
    return runCommand(it->second, args);
}
