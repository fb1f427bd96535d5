// The helpers every command uses for its options, numbers, files and progress.
#include "tools/brisk/command.h"

#include "core/file.h"
#include "platform/rar/rar.h"
#include "tools/rarwrite/input.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Takes the first occurrence only. A repeated option stays in args, where
// brisk_rejectUnknownOptions then finds it. The word after the name is the value whatever it looks
// like: "-o --scene" yields "--scene".
std::string brisk_takeOption(brisk_args& args, const std::string& name, const std::string& fallback) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return fallback;
    if (it + 1 == args.end()) throw brisk_usage_error{name + " needs a value"};
    // Copied before the erase, which destroys the element.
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

void brisk_rejectUnknownOptions(const brisk_args& args) {
    for (const std::string& arg : args) {
        // A digit or a point after the first character marks a number: "-5" and "-.5" pass, "-x"
        // and "--5" do not.
        bool number = arg.size() > 1 && (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
        if (arg.size() > 1 && arg[0] == '-' && !number)
            throw brisk_usage_error{"unknown option '" + arg + "'"};
    }
}

// Builds the start of each range message, such as "--size must be a whole number from 1 to 10";
// the callers append what they got instead.
static std::string rangeText(const std::string& what, const std::string& kind, const std::string& min,
                             const std::string& max) {
    return what + " must be " + kind + " from " + min + " to " + max;
}

// Parses twice: as a double to classify bad input and word the message, then as an integer for the
// exact value.
long long brisk_parseInteger(const std::string& text, const std::string& what, long long min, long long max) {
    const std::string range = rangeText(what, "a whole number", std::to_string(min), std::to_string(max));
    // Read as a number first, so that 10.5, 1e30 and 2147483648 each get a true description.
    char* end = nullptr;
    // strtod would skip leading white space, so such text, like empty text, is not parsed at all.
    // end then stays null, which the next test refuses.
    double number = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                        ? 0
                        : std::strtod(text.c_str(), &end);
    if (!end || end == text.c_str() || *end || std::isnan(number))
        throw brisk_usage_error{range + ", not '" + text + "'"};
    // Infinity equals its own floor, so it gets past this test and is reported as too large or too
    // small below.
    if (number != std::floor(number))
        throw brisk_usage_error{range + ", not " + text + " (not a whole number)"};
    if (number > double(max)) throw brisk_usage_error{range + ", not " + text + " (too large)"};
    if (number < double(min)) throw brisk_usage_error{range + ", not " + text + " (too small)"};
    // Exact for every whole number in range, also beyond double precision.
    errno = 0;
    // strtoll stops early at forms that only strtod reads: for "1e3" it stops at the "e", and for
    // "0x10" at the "x". The double is then used, giving 1000 and 16.
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end || errno == ERANGE) value = static_cast<long long>(number);
    // The earlier range tests compare doubles, which round. With max 9007199254740992, the text
    // 9007199254740993 rounds down to max and passes them; only the exact integer shows that it is
    // too large.
    if (value < min || value > max) throw brisk_usage_error{range + ", not " + text};
    return value;
}

double brisk_parseNumber(const std::string& text, const std::string& what, double min, double max) {
    char buffer[2][32];
    std::snprintf(buffer[0], sizeof buffer[0], "%g", min);
    std::snprintf(buffer[1], sizeof buffer[1], "%g", max);
    const std::string range = rangeText(what, "a number", buffer[0], buffer[1]);
    char* end = nullptr;
    double value = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                       ? 0
                       : std::strtod(text.c_str(), &end);
    // isfinite refuses both "nan" and "inf", which strtod accepts as numbers.
    if (!end || end == text.c_str() || *end || !std::isfinite(value))
        throw brisk_usage_error{range + ", not '" + text + "'"};
    if (value < min || value > max) throw brisk_usage_error{range + ", not " + text};
    return value;
}

long long brisk_takeInteger(brisk_args& args, const std::string& name, long long fallback, long long min,
                            long long max) {
    // Looked up before the take, which removes the name. An empty result alone could mean an
    // absent option or an empty value: the first gives fallback unchecked against the range, the
    // second is an error.
    bool present = std::find(args.begin(), args.end(), name) != args.end();
    const std::string text = brisk_takeOption(args, name);
    return present ? brisk_parseInteger(text, name, min, max) : fallback;
}

double brisk_takeNumber(brisk_args& args, const std::string& name, double fallback, double min, double max) {
    bool present = std::find(args.begin(), args.end(), name) != args.end();
    const std::string text = brisk_takeOption(args, name);
    return present ? brisk_parseNumber(text, name, min, max) : fallback;
}

std::vector<uint8_t> brisk_readInput(const std::string& path, uint64_t maxBytes) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!files_read(path, bytes, error, maxBytes)) throw brisk_error(error);
    return bytes;
}

void brisk_checkOutput(const std::string& path, const std::string& input) {
    if (std::string problem = files_outputProblem(path); !problem.empty()) throw brisk_error(problem);
    // Compares the files and not the path texts' spelling alone is left to files_same; an empty
    // input means there is nothing to compare.
    if (!input.empty() && files_same(path, input))
        throw brisk_error(path + ": the output would overwrite the input " + input);
}

void brisk_writeOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (!files_write(path, bytes, error)) throw brisk_error(error);
}

std::vector<uint8_t> brisk_loadArchive(const std::string& file) {
    std::vector<uint8_t> image;
    std::string kind, error;
    if (!rarwrite_loadImage(file, image, kind, error)) throw brisk_error(error);
    return image;
}

// Walks the archive from its start for each name, and throws at the first name that is too long or
// not found.
void brisk_requireMembers(const std::vector<uint8_t>& archive, const std::string& file,
                          const std::vector<std::string>& members) {
    for (const std::string& name : members) {
        if (name.size() > FILE_NAME_MAX)
            throw brisk_error(name + ": longer than the " + std::to_string(FILE_NAME_MAX) +
                              " characters the engine asks for");
        std::string path = std::string("data\\") + name;
        rar_archivet walk;
        bool found = false;
        // found is tested before rar_nextMember, so the walk stops at the first match. A directory
        // of the same path does not count. If the archive does not open, found stays false and the
        // error below is thrown.
        if (rar_open(&walk, archive.data(), archive.size()) == RAR_OK)
            for (rar_membert member; !found && rar_nextMember(&walk, &member);)
                found = !rar_isDirectory(member) && stricomp(member.name.c_str(), path.c_str()) == 0;
        if (!found) throw brisk_error(name + ": no such member in " + file);
    }
}

brisk_progress::brisk_progress(std::string text) : what(std::move(text)) {}

// Clears the line also when an exception unwinds the command, so the error message starts on an
// empty line.
brisk_progress::~brisk_progress() {
    finish();
}

// Redraws only when the whole percentage changes, so it can be called for every small step.
// lastPercent starts at -1, which lets 0% be drawn.
void brisk_progress::update(uint64_t done, uint64_t total) {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // A total of 0 must leave here, before the division.
    if (!terminal || total == 0) return;
    // done is capped at total, so the result stays within 100. It rounds down: 3 of 7 gives 300 /
    // 7 = 42.
    int percent = int(std::min<uint64_t>(done, total) * 100 / total);
    if (percent == lastPercent) return;
    lastPercent = percent;
    std::fprintf(stderr, "\r%s: %3d%%", what.c_str(), percent);
    std::fflush(stderr);
    shown = true;
}

// Overwrites the line with blanks: the text plus 6 characters, for ": " and the four of "%3d%%".
// Does nothing when no line is showing, so calling it before the destructor does no harm.
void brisk_progress::finish() {
    if (!shown) return;
    // Clears the line: the progress is not part of the command's output.
    std::fprintf(stderr, "\r%*s\r", int(what.size()) + 6, "");
    std::fflush(stderr);
    shown = false;
}
