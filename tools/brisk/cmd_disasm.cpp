// brisk disasm: the crash reporter's instruction decoder on bytes from the command line or a file.
//   brisk disasm [--bits 32|64] [--base HEX] HEXBYTES
//   brisk disasm --bits 32|64 --file F [--base HEX] [--length N] [--symbols FILE]
#include "crash/dbg_write.h"
#include "crash/symbols.h"
#include "crash/x86.h"
#include "tools/brisk/command.h"
#include "tools/dbgembed/elf_symbols.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Whitespace is dropped before anything else, so bytes can be pasted with or without gaps: "0x8B
// EC" becomes "8BEC" and gives 0x8B, 0xEC. New bytes are appended to what the vector already
// holds, and a false return leaves it untouched.
bool parseBytes(const std::string& text, std::vector<uint8_t>* bytes) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    // Only one prefix, at the very start, is accepted. In "0x8B 0xEC" the second x stays among the
    // digits and the whole string is refused.
    if (digits.rfind("0x", 0) == 0) digits.erase(0, 2);
    // Checking everything first means each pair below is two valid digits, so the conversion
    // cannot throw or stop halfway.
    if (digits.empty() || digits.size() % 2 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes->push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return true;
}

// Lines "<hex address> <routine name>" become the table that GetRoutineByAddr serves.
bool loadSymbols(const std::string& path, std::vector<uint8_t>* table, uintptr_t* imageBase) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "brisk disasm: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<std::pair<uint64_t, std::string>> lines;
    std::string line;
    // Blank lines are counted too, so the number in the error message matches the line in the
    // file.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::string address, name;
        uint64_t value;
        if (!(fields >> address)) continue; // blank line
        // The name is the whole rest of the line, so it may contain spaces. A line with only an
        // address leaves it empty and is refused below.
        std::getline(fields >> std::ws, name);
        if (!brisk_parseHex(address, &value) || name.empty()) {
            std::fprintf(stderr, "brisk disasm: %s line %d: expected \"<hex address> <routine name>\"\n",
                         path.c_str(), number);
            return false;
        }
        lines.push_back({value, name});
    }
    // A file with no routines is not an error: the table is empty and the image base keeps the
    // caller's value.
    if (lines.empty()) return table->clear(), true;
    // Pairs compare by address first, so the lines may come in any order.
    const auto [low, high] = std::minmax_element(lines.begin(), lines.end());
    // Routines are stored as 32-bit offsets from the lowest address, and the end is one more than
    // the largest offset. A span of 0xFFFFFFFF is therefore already too large, as its end would
    // wrap to 0.
    if (high->first - low->first >= 0xFFFFFFFFu) {
        std::fprintf(stderr, "brisk disasm: %s: the routines span more than 4 GiB\n", path.c_str());
        return false;
    }
    *imageBase = static_cast<uintptr_t>(low->first);
    std::vector<dbg_routinedeft> routines;
    for (const auto& [address, name] : lines)
        routines.push_back({static_cast<uint32_t>(address - low->first), name});
    // Addresses 401000 and 401230 give offsets 0 and 0x230, and an end of 0x231, just past the
    // start of the last routine.
    const uint32_t end = static_cast<uint32_t>(high->first - low->first + 1);
    *table = dbg_buildTable(routines, {{0, end}}, end, DBG_BUILD_NUMBER);
    return true;
}

// Options are taken out first, so whatever remains in args is positional. Bad usage throws, while
// an unreadable or malformed input file prints its own message and returns 1.
int run(const brisk_args& arguments) {
    brisk_args args = arguments;
    const std::string bitsText = brisk_takeOption(args, "--bits");
    const std::string baseText = brisk_takeOption(args, "--base", "00401000");
    const std::string filePath = brisk_takeOption(args, "--file");
    const std::string lengthText = brisk_takeOption(args, "--length");
    const std::string symbolsPath = brisk_takeOption(args, "--symbols");

    if (!bitsText.empty() && bitsText != "32" && bitsText != "64")
        throw brisk_usage_error{"--bits must be 32 or 64"};
    if (!filePath.empty() && bitsText.empty()) throw brisk_usage_error{"--file needs --bits 32 or --bits 64"};
    // Bytes given on the command line decode as 64-bit unless --bits 32 is given.
    const int mode = bitsText == "32" ? DISASM_MODE32 : DISASM_MODE64;
    uint64_t base;
    if (!brisk_parseHex(baseText, &base)) throw brisk_usage_error{"--base needs a hexadecimal address"};
    if (mode == DISASM_MODE32 && base > 0xFFFFFFFFu)
        throw brisk_usage_error{"--base must fit 32 bits with --bits 32"};

    std::vector<uint8_t> bytes;
    if (filePath.empty()) {
        if (args.size() != 1) throw brisk_usage_error{"expected the instruction bytes in hexadecimal"};
        if (!parseBytes(args[0], &bytes))
            throw brisk_usage_error{"'" + args[0] + "' is not a string of hexadecimal bytes"};
    } else {
        if (!args.empty()) throw brisk_usage_error{"unexpected argument '" + args[0] + "'"};
        std::ifstream in(filePath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "brisk disasm: cannot read %s\n", filePath.c_str());
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t length = bytes.size();
    if (!lengthText.empty()) {
        // The digit test rules out signs and spaces, and the limit of 12 characters keeps the
        // value within what stoull can hold.
        if (lengthText.find_first_not_of("0123456789") != std::string::npos || lengthText.size() > 12)
            throw brisk_usage_error{"--length needs a decimal byte count"};
        length = std::stoull(lengthText);
        if (length > bytes.size())
            throw brisk_usage_error{"--length " + lengthText + " is beyond the " +
                                    std::to_string(bytes.size()) + " bytes of " + filePath};
    }

    std::vector<uint8_t> table;
    uintptr_t imageBase = 0;
    if (!symbolsPath.empty() && !loadSymbols(symbolsPath, &table, &imageBase)) return 1;
    dbg_useTable(table.data(), table.size(), imageBase);

    bytes.resize(bytes.size() + 16, 0); // as captured: the window and 16 zero bytes behind it
    // Computed only after the resize, which may move the buffer. Subtracting it from the address
    // of a byte in the buffer gives base + offset, the address the byte is shown at.
    const intptr_t displacement = reinterpret_cast<intptr_t>(bytes.data()) - static_cast<intptr_t>(base);
    // The length was fixed before the padding was added, so no instruction starts in the zeros,
    // though the last one may run into them.
    for (size_t offset = 0; offset < length;) {
        char text[DISASM_TEXT_SIZE];
        const size_t next =
            static_cast<size_t>(disasm_inst(bytes.data() + offset, displacement, text, mode) - bytes.data());
        // Command-line bytes are listed by address, files by offset: with the default base, an
        // instruction at offset 3 prints as 00401003 or as 3.
        if (filePath.empty())
            std::printf("%08llx %d %s\n", static_cast<unsigned long long>(base + offset),
                        static_cast<int>(next - offset), text);
        else
            std::printf("%x %d %s\n", static_cast<unsigned>(offset), static_cast<int>(next - offset), text);
        offset = next;
    }
    return 0;
}

} // namespace

BRISK_COMMAND(
    "disasm",
    "[--bits 32|64] [--base HEX] HEXBYTES | --bits 32|64 --file F [--base HEX] [--length N] [--symbols FILE]",
    "decode x86 instructions as the crash reporter shows them", run);
