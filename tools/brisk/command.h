// The demo maker's toolbox is one program, `brisk`, with subcommands. Each subcommand lives in a
// file of its own (tools/brisk/cmd_*.cpp) and registers itself with BRISK_COMMAND, so adding one
// touches no shared table.
//
// A command gets the arguments after its name and returns the process exit status; it reports
// errors itself on stderr ("brisk <command>: <what failed>"), or throws: brisk_usage_error ends in
// the message, the usage line and status 2; any other exception (brisk_error, std::bad_alloc, ...)
// in "brisk <command>: <what>" and status 1. `brisk <command> --help` never reaches the command:
// main prints its usage, summary and option notes.
#pragma once

#include "tools/files/files.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using brisk_args = std::vector<std::string>;

struct brisk_command {
    const char* name;
    const char* usage;   // one line: the arguments, e.g. "DIR EXECUTABLE -o OUT [--store]"
    const char* summary; // one line: what it does
    int (*run)(const brisk_args& args);
    const char* details = nullptr; // optional: the options and arguments explained, for --help
};

// Adds a command to the table; used through BRISK_COMMAND at namespace scope.
bool brisk_register(const brisk_command& command);

#define BRISK_COMMAND_CAT2(a, b) a##b
#define BRISK_COMMAND_CAT(a, b) BRISK_COMMAND_CAT2(a, b)
// BRISK_COMMAND(name, usage, summary, run[, details])
#define BRISK_COMMAND(name, usage, summary, ...)                                                             \
    static const bool BRISK_COMMAND_CAT(brisk_registered_, __LINE__) =                                       \
        brisk_register({name, usage, summary, __VA_ARGS__})

// Small helpers every command uses for its options.
// Removes "NAME VALUE" from args and returns VALUE, or fallback when absent; a missing value throws
// brisk_usage_error.
std::string brisk_takeOption(brisk_args& args, const std::string& name, const std::string& fallback = "");
// Removes a bare flag from args; true when it was there.
bool brisk_takeFlag(brisk_args& args, const std::string& name);

// Throws brisk_usage_error naming the first argument left that looks like an option ("-x",
// "--xyz"; "-" alone and negative numbers are not options). Call it after taking every option.
void brisk_rejectUnknownOptions(const brisk_args& args);

// Numbers from the command line or a source, checked whole: "10.5", "abc", "1e30" and values
// outside min … max throw brisk_usage_error naming what (an option or a field) and the range.
long long brisk_parseInteger(const std::string& text, const std::string& what, long long min, long long max);
double brisk_parseNumber(const std::string& text, const std::string& what, double min, double max);
// "NAME VALUE" taken from args and parsed as above; fallback when the option is absent.
long long brisk_takeInteger(brisk_args& args, const std::string& name, long long fallback, long long min,
                            long long max);
double brisk_takeNumber(brisk_args& args, const std::string& name, double fallback, double min, double max);
// An address or number in hexadecimal, 1 to 16 digits with or without "0x"; false for anything else.
bool brisk_parseHex(const std::string& text, uint64_t* value);

// Reads an input file whole, or throws brisk_error naming it (missing, a folder, too large).
std::vector<uint8_t> brisk_readInput(const std::string& path, uint64_t maxBytes = uint64_t{1} << 32);
// Checks an output path before any work is done; throws brisk_error naming it (a folder, a missing
// folder, the same file as input when input is given).
void brisk_checkOutput(const std::string& path, const std::string& input = "");
// Writes an output file atomically (tools/files/files.h); throws brisk_error naming it.
void brisk_writeOutput(const std::string& path, const std::vector<uint8_t>& bytes);

// Loads FILE (a RAR archive or a packed executable) for the engine's file module, or throws
// brisk_error naming it; then throws "<name>: no such member in <FILE>" unless each of members is
// one the engine's lookup finds (data\<name>, letter case and / \ _ ignored).
std::vector<uint8_t> brisk_loadArchive(const std::string& file);
void brisk_requireMembers(const std::vector<uint8_t>& archive, const std::string& file,
                          const std::vector<std::string>& members);

// A progress line on standard error for long work, drawn only when standard error is a terminal:
// "<what>: 42%". The line is cleared when done or destroyed.
struct brisk_progress {
    explicit brisk_progress(std::string what);
    ~brisk_progress();
    void update(uint64_t done, uint64_t total);
    void finish();

    std::string what;
    bool shown = false;
    int lastPercent = -1;
};

struct brisk_usage_error {
    std::string message;
};

// A failure of the command (exit status 1); main prints "brisk <command>: <what>".
struct brisk_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
