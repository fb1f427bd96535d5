/*
 * Builds RAR archives in memory, from a folder on disk to the finished bytes. rarwrite_collect
 * walks the folder and fills the member list with stored names, contents and times;
 * rarwrite_archive writes the marker, a main header and then one header with data per member,
 * compressing members singly or as one solid stream. rarwrite_packExecutable can then append the
 * result to a program. Nothing here writes to disk, and the functions share no state beyond the
 * values passed between them.
 */
#include "tools/rarwrite/rarwrite.h"

#include "core/file.h"
#include "platform/rar/rar_format.h"
#include "tools/files/files.h"
#include "tools/rarwrite/bits.h"
#include "tools/rarwrite/encode20.h"
#include "tools/rarwrite/lz20.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>

namespace {

// Match candidates tried per position: a larger value costs time and may find better matches.
constexpr int MAX_CHAIN = 48;

// The count is narrowed to zlib's uInt, so the buffer must not exceed that type's range.
uint32_t crcOf(const uint8_t* bytes, size_t count) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(count)));
}

// Appends a header whose bytes from HEAD_TYPE on are body; HEAD_CRC is the low half of their CRC32.
void putHeader(std::vector<uint8_t>& out, const std::vector<uint8_t>& body) {
    // The CRC goes in front of the bytes it covers, so body must be complete before this call.
    rarwrite_put16(out, crcOf(body.data(), body.size()) & 0xffff);
    out.insert(out.end(), body.begin(), body.end());
}

void putMainHeader(std::vector<uint8_t>& out, bool solid) {
    // With its two CRC bytes the header comes to 2 + 1 + 2 + 2 + 2 + 4 = 13 bytes.
    std::vector<uint8_t> body{RAR_BLOCK_MAIN};
    rarwrite_put16(body, solid ? RAR_MAIN_SOLID : 0);
    rarwrite_put16(body, RAR_MAIN_HEADER_SIZE);
    rarwrite_put16(body, 0); // reserved
    rarwrite_put32(body, 0);
    putHeader(out, body);
}

// Writes header and data together. The checksum and the second size describe the unpacked
// contents, whatever the method, so for a stored member the caller passes file.data as packed and
// both sizes agree.
void putFileHeader(std::vector<uint8_t>& out, const rarwrite_filet& file, uint16_t flags, uint8_t method,
                   const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> body{RAR_BLOCK_FILE};
    rarwrite_put16(body, RAR_LONG_BLOCK | RAR_FILE_DICT_1M | flags);
    // The name is the variable part of the header, so its length is added to the fixed size.
    rarwrite_put16(body, static_cast<uint32_t>(RAR_FILE_HEADER_SIZE + file.name.size()));
    rarwrite_put32(body, static_cast<uint32_t>(packed.size()));
    rarwrite_put32(body, static_cast<uint32_t>(file.data.size()));
    body.push_back(RAR_HOST_WIN32);
    rarwrite_put32(body, crcOf(file.data.data(), file.data.size()));
    rarwrite_put32(body, file.dosTime);
    body.push_back(RAR_MAX_VERSION);
    body.push_back(method);
    rarwrite_put16(body, static_cast<uint32_t>(file.name.size()));
    rarwrite_put32(body, 0x20); // archive attribute
    body.insert(body.end(), file.name.begin(), file.name.end());
    putHeader(out, body);
    out.insert(out.end(), packed.begin(), packed.end());
}

// A fresh tokenizer keeps matches within this member, which lets it be unpacked without the
// others. The data must not be empty, because the encoder requires tokens for each member.
std::vector<uint8_t> compressAlone(const std::vector<uint8_t>& data) {
    rarwrite_lz20t lz;
    rarwrite_lz20Init(&lz, MAX_CHAIN);
    std::vector<std::vector<rarwrite_tokent>> tokens(1);
    rarwrite_lz20Tokenize(&lz, data.data(), 0, data.size(), tokens[0]);
    return std::move(rarwrite_encode20(tokens)[0]);
}

// Packed bytes per member of a solid stream (empty for empty members, which are stored).
std::vector<std::vector<uint8_t>> compressSolid(const std::vector<rarwrite_filet>& files,
                                                const rarwrite_progresst& progress, uint64_t total) {
    // All non-empty members so far, end to end. The tokenizer keeps positions rather than
    // pointers, so the buffer may move as it grows.
    std::vector<uint8_t> stream;
    std::vector<size_t> coded; // members in the stream
    std::vector<std::vector<rarwrite_tokent>> tokens;
    rarwrite_lz20t lz;
    rarwrite_lz20Init(&lz, MAX_CHAIN);
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].data.empty()) continue;
        size_t start = stream.size();
        stream.insert(stream.end(), files[i].data.begin(), files[i].data.end());
        tokens.emplace_back();
        rarwrite_lz20Tokenize(&lz, stream.data(), start, stream.size(), tokens.back());
        coded.push_back(i);
        if (progress) progress(stream.size(), total);
    }
    // Encoding waits until all members are tokenized, because one code block may span several of
    // them.
    std::vector<std::vector<uint8_t>> encoded = rarwrite_encode20(tokens);
    std::vector<std::vector<uint8_t>> packed(files.size());
    // Results are numbered by coded member, not by file: with sizes 0, 10 and 20, coded is {1, 2},
    // and packed[0] stays empty.
    for (size_t k = 0; k < coded.size(); ++k) packed[coded[k]] = std::move(encoded[k]);
    return packed;
}

// Packs local time into the MS-DOS date and time format, which counts seconds in steps of two.
uint32_t dosTime(std::filesystem::file_time_type time) {
    auto system = std::chrono::file_clock::to_sys(time);
    std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(system));
    std::tm local = *std::localtime(&t);
    if (local.tm_year < 80) return 0x00210000; // 1980-01-01, the earliest date the field holds
    // 2024-05-17 13:45:30 gives year 44, month 5, day 17, hour 13, minute 45 and half-seconds 15,
    // packed as 0x58B16DAF.
    return static_cast<uint32_t>((local.tm_year - 80) << 25 | (local.tm_mon + 1) << 21 | local.tm_mday << 16 |
                                 local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

} // namespace

std::vector<uint8_t> rarwrite_archive(const std::vector<rarwrite_filet>& members,
                                      const rarwrite_optionst& options, const rarwrite_progresst& progress) {
    std::vector<uint8_t> out(std::begin(RAR_MARKER), std::end(RAR_MARKER));
    // Storing wins over solid, since stored members form no compressed stream.
    bool solid = options.solid && !options.store;
    // Some readers lose their place in a solid stream at an empty member between two others, so a
    // solid archive lists its empty members first.
    std::vector<rarwrite_filet> files(members);
    // The partition is stable and works on a copy, so the other members keep their order and the
    // caller's list is untouched.
    if (solid)
        std::stable_partition(files.begin(), files.end(),
                              [](const rarwrite_filet& f) { return f.data.empty(); });
    putMainHeader(out, solid);
    uint64_t total = 0, done = 0;
    for (const rarwrite_filet& file : files) total += file.data.size();
    std::vector<std::vector<uint8_t>> solidPacked;
    // The stream is compressed before any file header is written, because each header carries its
    // packed size. Progress is reported in there, so the solid branch below reports none.
    if (solid) solidPacked = compressSolid(files, progress, total);
    bool streamStarted = false; // a solid member continues the stream once one member has begun it
    for (size_t i = 0; i < files.size(); ++i) {
        const rarwrite_filet& file = files[i];
        // For an empty member followed by A and B, only B gets the solid flag: A begins the
        // stream.
        uint16_t flags = streamStarted ? RAR_FILE_SOLID : 0;
        if (solid) {
            putFileHeader(out, file, flags, RAR_METHOD_NORMAL, solidPacked[i]);
            streamStarted = streamStarted || !file.data.empty();
            continue;
        }
        std::vector<uint8_t> packed;
        if (!options.store && !file.data.empty()) packed = compressAlone(file.data);
        // Compression must gain at least one byte; a tie is stored, and so is an empty member,
        // whose packed buffer stays empty.
        if (!packed.empty() && packed.size() < file.data.size())
            putFileHeader(out, file, flags, RAR_METHOD_NORMAL, packed);
        else
            putFileHeader(out, file, flags, RAR_METHOD_STORE, file.data);
        done += file.data.size();
        if (progress) progress(done, total);
    }
    return out;
}

namespace {

// Checks every component, so a file inside a dot folder counts as hidden too; a lone "." does not.
bool hidden(const std::filesystem::path& relative) {
    for (const auto& part : relative)
        if (part.string().size() > 1 && part.string()[0] == '.') return true;
    return false;
}

// The name as the engine compares it: letter case folded, and / \ _ made one character.
std::string folded(const std::string& name) {
    std::string out;
    for (char c : name) out += static_cast<char>(brisk::toupper(c));
    return out;
}

} // namespace

// Members are appended to files, and those added before a failure remain there. Name clashes are
// checked only among the files of this call.
bool rarwrite_collect(const std::string& directory, const std::string& prefix,
                      std::vector<rarwrite_filet>& files, std::string& error, bool all) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        error = directory + (fs::exists(directory, ec) ? ": is a file, not a folder" : ": no such folder");
        return false;
    }
    // Links are resolved to canonical paths, so the root must be canonical too for the comparison
    // below.
    const fs::path root = fs::canonical(directory, ec);
    std::vector<fs::path> paths;
    for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(directory);
        if (!all && hidden(relative)) {
            // Saves walking a tree whose entries would all be skipped as hidden anyway.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // Matches the two dots anywhere in the path, so a name like "a..b" is refused as well.
        if (relative.string().find("..") != std::string::npos) {
            error = it->path().string() + ": a name with \"..\" is refused";
            return false;
        }
        if (it->is_symlink(ec)) {
            // A link is stored under its own name with its target's bytes, if the target lies inside.
            fs::path target = fs::canonical(it->path(), ec);
            // Compares whole path components: /a/b contains /a/b/c but not /a/bc.
            auto inside =
                std::mismatch(root.begin(), root.end(), target.begin(), target.end()).first == root.end();
            if (ec) {
                error = it->path().string() + ": a link to nothing";
                return false;
            }
            if (!inside) {
                error = it->path().string() + ": a link leading outside " + directory + " is refused";
                return false;
            }
            if (fs::is_directory(target, ec)) {
                error = it->path().string() + ": a link to a folder is refused (links to files are packed)";
                return false;
            }
        }
        // This test follows links, so an accepted link to a file is packed, while folders
        // contribute only their contents.
        if (it->is_regular_file(ec)) paths.push_back(it->path());
    }
    // An error in opening or advancing the iterator ends the loop and surfaces here, so a partial
    // listing is not taken for a full one.
    if (ec) {
        error = "cannot read " + directory + ": " + ec.message();
        return false;
    }
    // Directory iteration has no specified order; sorting makes the member order repeatable.
    std::sort(paths.begin(), paths.end());
    std::map<std::string, std::string> seen; // folded name → name
    for (const fs::path& path : paths) {
        std::string name = prefix + path.lexically_relative(directory).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        // A failed insertion leaves the earlier entry in place, so the message can quote both
        // original names.
        auto [at, added] = seen.emplace(folded(name), name);
        if (!added) {
            error = at->second + " and " + name +
                    ": the engine cannot tell these names apart (its lookup ignores letter case, and / \\ _ "
                    "match one another)";
            return false;
        }
        std::vector<uint8_t> data;
        // The header's size fields are 32 bits wide, hence the limit.
        if (!files_read(path.string(), data, error, UINT32_MAX)) return false;
        files.push_back({name, std::move(data), dosTime(fs::last_write_time(path, ec))});
    }
    return true;
}

// The archive is taken by value because scrambling changes it in place. The result is laid out as
// program, scrambled archive, trailer.
std::vector<uint8_t> rarwrite_packExecutable(const std::vector<uint8_t>& program,
                                             std::vector<uint8_t> archive) {
    file_scramble(archive.data(), archive.size());
    std::vector<uint8_t> out(program);
    out.insert(out.end(), archive.begin(), archive.end());
    uint8_t trailer[FILE_TRAILER_SIZE];
    // The trailer is computed from the program's bytes alone, so it belongs to this exact program.
    file_makeTrailer(program.data(), program.size(), trailer);
    out.insert(out.end(), trailer, trailer + FILE_TRAILER_SIZE);
    return out;
}
