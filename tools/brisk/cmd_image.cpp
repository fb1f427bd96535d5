// brisk image: decodes a JPEG or TGA picture through the engine's own loaders, optionally resamples
// it with the engine's resampler, and writes the record's pixels as PNG.
#include "tools/brisk/command.h"

#include "core/file.h"
#include "core/interfaces.h"
#include "core/malloc.h"
#include "core/memsys.h"
#include "image/image.h"
#include "image/loaders.h"
#include "tools/rarwrite/input.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#define ENGINE_POOL 60000000
#define ENGINE_OS_HEAP 4194304
#define RESAMPLE_MAX_SIDE IMAGE_MAX_SIDE // the engine resamples to texture sides of at most 1024

// The engine pieces the loaders need: the tables, the pool with its temporary area, the OS heap.
static void startEngine() {
    // Must come first: the two calls after it go through the tables that it fills.
    getInterfaces();
    interfaces.mem->init(ENGINE_POOL);
    interfaces.malloc->initSystem(ENGINE_OS_HEAP);
}

static void stopEngine() {
    // Undoes startEngine in reverse order. Pictures held in the pool are gone after this, so their
    // pixels must have been written out before.
    interfaces.malloc->freeSystem();
    interfaces.mem->free();
}

static std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold. GO.TGA gives ".tga".
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// A file on disk, as loadJPEG and loadTGA would see it after the file module put it in temparea.
static bool loadFromDisk(const std::string& path, imaget* image, std::string& error) {
    std::vector<uint8_t> bytes;
    // The engine loads a picture whole into its temporary area: nothing larger can be one.
    if (!files_read(path, bytes, error, TEMP_SIZE)) return false;
    // The extension alone picks the decoder; the contents are not looked at to tell the formats
    // apart.
    const std::string extension = lowerExtension(path);
    if (extension != ".jpg" && extension != ".jpeg" && extension != ".tga") {
        error = path + ": expected a .jpg, .jpeg or .tga file, or ARCHIVE:MEMBER";
        return false;
    }
    if (bytes.empty()) {
        error = path + ": empty file";
        return false;
    }
    if (bytes.size() > TEMP_SIZE) {
        error = path + ": larger than the engine's temporary area (" + std::to_string(TEMP_SIZE) + " bytes)";
        return false;
    }
    // The size checks above keep this copy within temparea, and the casts to int below lose
    // nothing for the same reason.
    std::memcpy(interfaces.mem->temparea, bytes.data(), bytes.size());
    if (extension == ".tga") {
        image_decodeTGA(path.c_str(), interfaces.mem->temparea, static_cast<int>(bytes.size()), image);
    } else {
        // parseJPEG takes its input from the record itself: raw and size are the compressed bytes
        // on entry, whereas the TGA decoder gets them as arguments.
        image->size = static_cast<int>(bytes.size());
        image->raw = interfaces.mem->temparea;
        interfaces.image->parseJPEG(image);
    }
    // True means only that the bytes reached a decoder. Whether a picture came out is judged in
    // runImage, from the sides and raw.
    return true;
}

// A member of a RAR archive or of an executable's packed archive, through the file module.
static bool loadFromArchive(const std::string& archive, const std::string& member, imaget* image,
                            std::string& error) {
    std::vector<uint8_t> bytes = brisk_loadArchive(archive);
    brisk_requireMembers(bytes, archive, {member});
    // The file module is given a malloc block of its own, apart from the vector, and this function
    // does not free it once it is handed over.
    auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
    if (!copy) {
        error = archive + ": out of memory";
        return false;
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    file_useArchive(copy, bytes.size());
    interfaces.image->loadImage(member.c_str(), image);
    return true;
}

// The record's pixels into a fresh zeroed pool block holding newWidth × newHeight and the spare row
// the resampler reads, then the engine's resample.
static bool resample(imaget* image, int newWidth, int newHeight, std::string& error) {
    if (!image_resampleFits(image->width, image->height)) {
        error = "a " + std::to_string(image->width) + "x" + std::to_string(image->height) +
                " picture does not fit the resampler's temporary area";
        return false;
    }
    // The block must hold the larger of the result and the source with its spare row. From 256x256
    // to 512x512 the result decides, 262144 pixels or 1048576 bytes; down to 64x64 the source
    // does, 257 x 256 pixels or 263168 bytes.
    const int bytes = std::max(newWidth * newHeight, (image->height + 1) * image->width) * 4;
    auto* raw = static_cast<unsigned char*>(interfaces.mem->malloc(bytes));
    // Copies only the real rows, so the spare row keeps the zeros of the new block. The old pixels
    // are not released here; what lies in the pool goes with it in stopEngine.
    std::memcpy(raw, image->raw, static_cast<size_t>(image->width) * image->height * 4);
    image->raw = raw;
    interfaces.image->resample(image, newWidth, newHeight);
    return true;
}

static bool writePNG(const std::string& path, const imaget& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = image.format & IMAGE_FORMAT_BGRA ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
    // The PNG goes to a temporary name and takes its final one in commit, so a failed write
    // returns before the output path is touched.
    files_output output(path);
    // The first 0 asks for no conversion to 8 bits, the second is the row stride, which libpng
    // takes as rows packed without gaps. The null is the colormap, which these formats do not
    // have.
    if (!png_image_write_to_file(&png, output.temporary().c_str(), 0, image.raw, 0, nullptr)) {
        error = path + ": " + png.message;
        return false;
    }
    return output.commit(error);
}

static int runImage(const brisk_args& arguments) {
    brisk_args args = arguments;
    const std::string out = brisk_takeOption(args, "-o");
    int newWidth = 0, newHeight = 0;
    // Handled by hand because the option has two values. At least three items must remain from
    // here, the option and both numbers, before at[1] and at[2] may be read. It must be erased
    // before unknown options are rejected.
    if (auto at = std::find(args.begin(), args.end(), "--resample"); at != args.end()) {
        if (args.end() - at < 3) throw brisk_usage_error{"--resample needs W and H"};
        newWidth = int(brisk_parseInteger(at[1], "--resample W", 1, RESAMPLE_MAX_SIDE));
        newHeight = int(brisk_parseInteger(at[2], "--resample H", 1, RESAMPLE_MAX_SIDE));
        args.erase(at, at + 3);
    }
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1) throw brisk_usage_error{"expected one FILE or ARCHIVE:MEMBER"};
    if (out.empty()) throw brisk_usage_error{"-o OUT.png is needed"};
    brisk_checkOutput(out, args[0]);

    const std::string& input = args[0];
    // Splits at the first colon, but only if the text before it is an existing file:
    // my-demo:menu/go.tga is member menu/go.tga of my-demo. Otherwise the whole text is a path, so
    // a picture with a colon in its name can still be opened.
    const size_t colon = input.find(':');
    const bool fromArchive =
        colon != std::string::npos && std::filesystem::is_regular_file(input.substr(0, colon));

    // Started only after the command line has been checked, so a usage error is thrown before
    // there is an engine to stop.
    startEngine();
    imaget image{};
    std::string error;
    bool ok = fromArchive ? loadFromArchive(input.substr(0, colon), input.substr(colon + 1), &image, error)
                          : loadFromDisk(input, &image, error);
    if (ok && (image.width <= 0 || image.height <= 0 || !image.raw)) {
        error = input + ": no picture decoded";
        ok = false;
    }
    // Must come before the resampling, which points raw at a new block and would hide that it was
    // still temparea.
    if (ok && image.raw == interfaces.mem->temparea && image.width == 1 && image.height == 1)
        std::fprintf(stderr,
                     "brisk image: %s: the engine skips 640x480 JPEG pictures; writing its 1x1 stand-in\n",
                     input.c_str());
    // Zero stands for no --resample; it cannot be typed, because the smallest side accepted is 1.
    if (ok && newWidth) ok = resample(&image, newWidth, newHeight, error);
    if (ok) ok = writePNG(out, image, error);
    // Reached on success and on a reported failure alike. The message printed afterwards is a
    // string of its own and does not depend on the pool.
    stopEngine();
    if (!ok) {
        std::fprintf(stderr, "brisk image: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

BRISK_COMMAND("image", "FILE|ARCHIVE:MEMBER [--resample W H] -o OUT.png",
              "decodes a .jpg/.jpeg/.tga file, or a member of a RAR archive or packed executable, with the "
              "engine's loaders (optionally resampled to W x H) and writes it as PNG",
              runImage,
              "FILE             a .jpg, .jpeg or .tga picture (at most 4 MiB: the engine's temporary area)\n"
              "ARCHIVE:MEMBER   a member as the engine asks for it, e.g. my-demo:menu/go.tga\n"
              "--resample W H   through the engine's fixed-point resampler to W x H, each 1 to 1024 (the\n"
              "                 largest texture side); the source picture must fit the 4 MiB temporary area\n"
              "                 with one spare row: (H + 1) x W x 4 bytes\n"
              "-o OUT.png       the decoded pixels, R G B A (or B G R A pictures as such)");
