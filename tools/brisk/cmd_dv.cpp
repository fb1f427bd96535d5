// brisk dv encode INPUT -o OUT.dv [--size WxH] [--fit stretch|pad|crop] [--fps N] [--frames N]
//                [--quality Q] [--copy]
// brisk dv info FILE
// brisk dv decode FILE -o OUT.bgra
#include "core/interfaces.h"
#include "core/memsys.h"
#include "dv/dv.h"
#include "tools/brisk/command.h"
#include "tools/dv/dvtool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <unistd.h>

namespace {

#define TOOL_POOL (64 << 20) // the clip and its picture, as the engine keeps them

// Parses with strtol, and a leftover character refuses the text: "12x" stops at the x. The empty
// check is needed because strtol turns "" into 0 with nothing left over. A number too large for a
// long comes back clamped to the largest long, which then fails the range test. Both ends of the
// range are allowed.
int number(const std::string& option, const std::string& text, int low, int high) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high)
        throw brisk_usage_error{option + " is a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high)};
    return int(value);
}

// A clip file that the engine could bring into its temporary area, refused by its size first.
bool readLoadable(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string error;
    if (files_read(path, bytes, error, TEMP_SIZE)) return true;
    std::fprintf(stderr, "brisk dv: %s\n", error.c_str());
    return false;
}

// The files an image-sequence input such as frames/%04d.png reads, noted as inputs: the names in its
// folder that are the pattern with digits in place of the number.
void noteSequence(const std::string& pattern) {
    namespace fs = std::filesystem;
    std::string name = fs::path(pattern).filename().string();
    // Only the file name is split, so a % in a folder name is taken literally. When there is no %,
    // the search for d starts at 0 just to have a valid position, and the next line returns.
    size_t at = name.find('%'), end = name.find('d', at == std::string::npos ? 0 : at);
    if (at == std::string::npos || end == std::string::npos) return;
    // For shot%04d.png the prefix is "shot" and the suffix ".png"; the width between % and d is
    // dropped.
    std::string prefix = name.substr(0, at), suffix = name.substr(end + 1);
    fs::path folder = fs::path(pattern).parent_path();
    std::error_code ec;
    // The error_code forms end the loop quietly when the folder cannot be read, so no exception
    // leaves here and nothing is noted. A pattern without a folder is looked up in the current
    // one.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), last; !ec && it != last;
         it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        // The length test leaves room for at least one digit and must come first, since it keeps
        // the subtraction in compare from wrapping. With "shot" and ".png", shot.png has 8
        // characters and is passed over, while shot0012.png has 12 and leaves "0012".
        if (candidate.size() <= prefix.size() + suffix.size() || candidate.rfind(prefix, 0) != 0 ||
            candidate.compare(candidate.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string digits =
            candidate.substr(prefix.size(), candidate.size() - prefix.size() - suffix.size());
        // The count of digits is not compared with the pattern's width, so shot7.png is noted for
        // %04d as well.
        if (digits.find_first_not_of("0123456789") == std::string::npos) files_noteInput(it->path().string());
    }
}

// The pool that the clip module allocates from, for the duration of one command.
struct poolt {
    poolt() {
        interfaces.mem = mem_getInterface();
        interfaces.mem->init(TOOL_POOL);
    }
    // Runs on each return from info and decode, which is why neither gives its blocks back one by
    // one. Pointers into the pool must not be used after this object is gone.
    ~poolt() { interfaces.mem->free(); }
};

// Takes the options out of args first, so that what remains must be exactly the input. Bad option
// values throw before the input is opened for encoding; failures of the work itself are printed
// and give status 1.
int encode(brisk_args& args) {
    std::string out = brisk_takeOption(args, "-o");
    dvtool_encodeOptions options;
    std::string size = brisk_takeOption(args, "--size");
    if (!size.empty()) {
        char tail;
        // The extra %c catches trailing text: 256x128 converts two items, 256x128k three and 256x
        // one, and only two is accepted. A power of two shares no bit with the number below it
        // (256 & 255 is 0, 300 & 299 is 296). Zero would pass that test, hence the separate check
        // for sides below 1.
        if (std::sscanf(size.c_str(), "%dx%d%c", &options.width, &options.height, &tail) != 2 ||
            options.width < 1 || options.height < 1 || options.width > 1024 || options.height > 1024 ||
            (options.width & (options.width - 1)) || (options.height & (options.height - 1)))
            throw brisk_usage_error{"--size is WxH with sides that are powers of two up to 1024"};
    }
    std::string fps = brisk_takeOption(args, "--fps"), frames = brisk_takeOption(args, "--frames");
    std::string quality = brisk_takeOption(args, "--quality");
    // An option left out keeps the value that dvtool_encodeOptions starts with.
    if (!fps.empty()) options.fps = number("--fps", fps, 1, 120);
    if (!frames.empty()) options.frames = number("--frames", frames, 1, 1000000);
    if (!quality.empty()) options.quality = number("--quality", quality, 1, 100);
    std::string fit = brisk_takeOption(args, "--fit", "stretch");
    if (fit == "pad")
        options.fit = dvtool_fit::pad;
    else if (fit == "crop")
        options.fit = dvtool_fit::crop;
    else if (fit != "stretch")
        throw brisk_usage_error{"--fit is stretch, pad or crop"};
    options.copy = brisk_takeFlag(args, "--copy");
    if (args.size() != 1 || out.empty()) throw brisk_usage_error{"encode needs INPUT and -o OUT.dv"};
    // Tested on the option texts, because a default and a given value look alike in options. An
    // explicit --fit stretch therefore passes, and --size and --frames stay allowed with --copy.
    if (options.copy && (!fps.empty() || !quality.empty() || options.fit != dvtool_fit::stretch))
        throw brisk_usage_error{"--copy keeps the input's frames: no --fps, --quality or --fit"};
    // Comes before the output check and before anything is written, so the frame files are already
    // noted as inputs by then.
    noteSequence(args[0]);
    brisk_checkOutput(out, args[0]);

    bool terminal = isatty(fileno(stderr));
    auto progress = [&](int done) {
        // The carriage return rewrites one line in place, at each tenth frame; output that is not
        // a terminal gets no progress at all.
        if (terminal && done % 10 == 0) std::fprintf(stderr, "\rbrisk dv: %d frames", done);
    };
    dvtool_clip clip;
    std::string error;
    bool ok = dvtool_encode(args[0], options, clip, error, progress);
    if (terminal) std::fprintf(stderr, "\r\033[K");
    // Printed whether or not the encoding worked, since the notes may bear on the failure.
    for (const std::string& note : clip.notes)
        std::fprintf(stderr, "brisk dv: %s: %s\n", args[0].c_str(), note.c_str());
    std::vector<uint8_t> file;
    if (ok) file = dvtool_write(clip);
    // The engine brings a file into its temporary area whole.
    if (ok && file.size() > size_t(TEMP_SIZE)) {
        ok = false;
        error = out + ": " + std::to_string(file.size()) + " bytes is more than the " +
                std::to_string(TEMP_SIZE) + " the engine can load; lower --quality, --size or --frames";
    }
    // One exit for three failures: encoding, size and writing. With ok false the write is skipped,
    // so a clip that is too large never reaches OUT.
    if (!ok || !dvtool_writeFile(out, file, error)) {
        std::fprintf(stderr, "brisk dv: %s\n", error.c_str());
        return 1;
    }
    std::string turned =
        clip.turned ? ", turned " + dvtool_turnText(clip.turned) + " as the input's display matrix says" : "";
    std::fprintf(stderr, "brisk dv: %s: %dx%d, %zu frames%s\n", out.c_str(), clip.width, clip.height,
                 clip.frames.size(), turned.c_str());
    return 0;
}

int info(brisk_args& args) {
    if (args.size() != 1) throw brisk_usage_error{"info needs one FILE"};
    std::vector<uint8_t> file;
    // The reason has been printed by readLoadable already, so only the status is left to return.
    if (!readLoadable(args[0], file)) return 1;
    poolt pool;
    return dvtool_info(args[0], file, stdout, stderr);
}

// Loads the clip as the engine does, then decodes every frame in order into OUT.
int decode(brisk_args& args) {
    std::string out = brisk_takeOption(args, "-o");
    if (args.size() != 1 || out.empty()) throw brisk_usage_error{"decode needs FILE and -o OUT.bgra"};
    brisk_checkOutput(out, args[0]);
    std::vector<uint8_t> file;
    if (!readLoadable(args[0], file)) return 1;
    poolt pool;
    // The clip is read from a copy in the pool, not from the vector. The casts to int lose
    // nothing, because readLoadable admits at most TEMP_SIZE bytes.
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size())));
    std::memcpy(image, file.data(), file.size());
    char message[512];
    dvt* clip = dv_readClip(args[0].c_str(), image, int(file.size()), message, sizeof message);
    if (!clip) {
        std::fprintf(stderr, "brisk dv: %s\n", message);
        return 1;
    }
    const dv_interfacet* dv = dv_getInterface();
    dv->decBegin(clip, &clip->image);
    // Four bytes a pixel, so a 256x128 clip gives 131072 bytes a frame. The first factor is
    // widened so that the whole product is worked out in size_t.
    size_t pictureBytes = size_t(clip->width) * clip->height * 4;
    std::string error;
    bool ok = dvtool_writeStream(
        out,
        [&](std::ostream& stream) {
            // Each frame is decoded into the same picture, so its bytes must be written before the
            // next decode replaces them. The pictures follow one another with nothing between
            // them; returning false stops at the first failed write.
            for (int i = 0; i < clip->frameCount; ++i) {
                dv->decDecode(clip, i, &clip->image);
                if (!stream.write(reinterpret_cast<const char*>(clip->image.raw),
                                  std::streamsize(pictureBytes)))
                    return false;
            }
            return true;
        },
        error);
    if (!ok) {
        std::fprintf(stderr, "brisk dv: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int dv(const brisk_args& arguments) {
    // A copy, because the verb and then the options are removed from it as they are read.
    brisk_args args = arguments;
    if (args.empty()) throw brisk_usage_error{"needs encode, info or decode"};
    std::string verb = args[0];
    args.erase(args.begin());
    if (verb == "encode") return encode(args);
    if (verb == "info") return info(args);
    if (verb == "decode") return decode(args);
    throw brisk_usage_error{"unknown verb '" + verb + "'"};
}

} // namespace

BRISK_COMMAND("dv",
              "encode INPUT -o OUT.dv [--size WxH] [--fit stretch|pad|crop] [--fps N] [--frames N] "
              "[--quality 1-100] [--copy] | "
              "info FILE.dv | decode FILE.dv -o OUT.bgra",
              "make a video clip from any video file or image sequence, describe a clip, or decode every "
              "frame of one to raw B,G,R,x pictures",
              dv);
