// The demo maker's toolbox is one program, `brisk`, with subcommands. Each subcommand lives in a
// file of its own (tools/brisk/cmd_*.cpp) and registers itself with BRISK_COMMAND, so adding one
// touches no shared table.
//
// A command gets the arguments after its name and returns the process exit status; it reports
// errors itself on stderr ("brisk <command>: <what failed>").
#pragma once

#include <string>
#include <vector>

using brisk_args = std::vector<std::string>;

struct brisk_command {
    const char* name;
    const char* usage;   // one line: the arguments, e.g. "DIR EXECUTABLE -o OUT [--store]"
    const char* summary; // one line: what it does
    int (*run)(const brisk_args& args);
};

// Adds a command to the table; used through BRISK_COMMAND at namespace scope.
bool brisk_register(const brisk_command& command);

#define BRISK_COMMAND_CAT2(a, b) a##b
#define BRISK_COMMAND_CAT(a, b) BRISK_COMMAND_CAT2(a, b)
#define BRISK_COMMAND(name, usage, summary, run)                                                             \
    static const bool BRISK_COMMAND_CAT(brisk_registered_, __LINE__) =                                       \
        brisk_register({name, usage, summary, run})

// Small helpers every command uses for its options.
// Removes "NAME VALUE" from args and returns VALUE, or fallback when absent; a missing value throws
// brisk_usage_error.
std::string brisk_takeOption(brisk_args& args, const std::string& name, const std::string& fallback = "");
// Removes a bare flag from args; true when it was there.
bool brisk_takeFlag(brisk_args& args, const std::string& name);

struct brisk_usage_error {
    std::string message;
};
