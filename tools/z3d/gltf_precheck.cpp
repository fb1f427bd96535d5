// What the glTF loader would report badly or not at all, found in the file's JSON first.
#include "tools/z3d/gltf_internal.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// Compares each buffer's stated byteLength with the bytes its data URI or side file holds,
// throwing z3d_error at the first mismatch, then prints a warning for each animation channel that
// has no target node. The JSON is parsed here on its own, before the loader sees the file. Entries
// that are malformed or cannot be measured are passed over, which leaves the judgement on them to
// the loader. A separate helper cuts long data URIs short in messages that would otherwise quote
// them whole.
bool isBase64(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
}

// Bytes that the loader's decoder makes of a base64 text: it stops at '=' or any other character.
size_t base64Bytes(const std::string& text, size_t from) {
    size_t n = 0;
    while (from + n < text.size() && isBase64(text[from + n])) ++n;
    // Four characters carry three bytes; a tail of 2 or 3 characters adds 1 or 2, and a lone
    // character adds nothing. So 10 characters give 2 * 3 + 1 = 7 bytes.
    return n / 4 * 3 + (n % 4 ? n % 4 - 1 : 0);
}

// The JSON of a text glTF, or of a binary one's first chunk.
std::string jsonText(const std::string& bytes) {
    if (bytes.size() >= 20 && bytes.compare(0, 4, "glTF") == 0 && bytes.compare(16, 4, "JSON") == 0) {
        // The chunk length is stored little-endian in bytes 12 to 15 and the text starts at byte
        // 20; substr shortens a length that runs past the end.
        uint32_t length = uint8_t(bytes[12]) | uint32_t(uint8_t(bytes[13])) << 8 |
                          uint32_t(uint8_t(bytes[14])) << 16 | uint32_t(uint8_t(bytes[15])) << 24;
        return bytes.substr(20, length);
    }
    return bytes;
}

} // namespace

void gltf_precheck(const std::string& path, FILE* warnings) {
    std::ifstream in(path, std::ios::binary);
    // With exceptions turned off a syntax error yields a discarded value, which then fails the
    // is_object test.
    json g = json::parse(jsonText(std::string(std::istreambuf_iterator<char>(in), {})), nullptr, false);
    if (!g.is_object()) return;
    const json& buffers = g.contains("buffers") ? g["buffers"] : json();
    for (size_t i = 0; buffers.is_array() && i < buffers.size(); ++i) {
        const json& buffer = buffers[i];
        if (!buffer.is_object() || !buffer.contains("uri") || !buffer["uri"].is_string() ||
            !buffer.contains("byteLength") || !buffer["byteLength"].is_number_unsigned())
            continue;
        const std::string& uri = buffer["uri"].get_ref<const std::string&>();
        uint64_t stated = buffer["byteLength"].get<uint64_t>(), real;
        std::string source;
        if (uri.compare(0, 5, "data:") == 0) {
            size_t comma = uri.find(',');
            if (comma == std::string::npos || uri.rfind(";base64", comma) == std::string::npos) continue;
            real = base64Bytes(uri, comma + 1), source = "its data URI holds";
        } else {
            if (uri.find('%') != std::string::npos) continue; // the loader decodes escapes
            std::error_code e;
            // The URI is resolved against the folder of the glTF file; a file that cannot be sized
            // sets e and is skipped.
            real = std::filesystem::file_size(std::filesystem::path(path).parent_path() / uri, e);
            if (e) continue;
            source = uri + " holds";
        }
        // Any difference counts, surplus bytes as well as missing ones.
        if (real != stated)
            throw z3d_error(path + ": buffer " + std::to_string(i) + ": byteLength is " +
                            std::to_string(stated) + " but " + source + " " + std::to_string(real) +
                            " bytes");
    }
    const json& animations = g.contains("animations") ? g["animations"] : json();
    // A null warnings stream skips this loop; the buffer checks above have run regardless.
    for (size_t a = 0; animations.is_array() && a < animations.size() && warnings; ++a) {
        const json& animation = animations[a];
        if (!animation.is_object() || !animation.contains("channels") || !animation["channels"].is_array())
            continue;
        std::string name = animation.contains("name") && animation["name"].is_string()
                               ? "animation \"" + animation["name"].get<std::string>() + "\""
                               : "animation " + std::to_string(a);
        const json& channels = animation["channels"];
        for (size_t c = 0; c < channels.size(); ++c)
            if (!channels[c].is_object() || !channels[c].contains("target") ||
                !channels[c]["target"].is_object() || !channels[c]["target"].contains("node"))
                std::fprintf(warnings, "%s: warning: %s channel %zu has no target node; ignored\n",
                             path.c_str(), name.c_str(), c);
    }
}

std::string gltf_shortenUris(const std::string& message) {
    std::string out;
    for (size_t at = 0;;) {
        size_t uri = message.find("data:", at);
        if (uri == std::string::npos) return out + message.substr(at);
        size_t end = uri;
        while (end < message.size() && !std::isspace(static_cast<unsigned char>(message[end]))) ++end;
        // A URI runs to the next whitespace. Of 100 characters the first 40 stay and an ellipsis
        // follows; one of 40 or fewer stays whole.
        out += message.substr(at, uri - at) + message.substr(uri, std::min<size_t>(end - uri, 40));
        if (end - uri > 40) out += "…";
        at = end;
    }
}
