/*
 * Turns the command line's renderer name into an engine id, and a source path into an archive in
 * memory that the engine's file module reads from.
 */
#include "tools/brisk/renderer_choice.h"

#include "core/file.h"
#include "core/interfaces.h"
#include "tools/rarwrite/input.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

// The option is taken out of args even when its value is then rejected by the exception.
int brisk_takeRenderer(brisk_args& args) {
    std::string name = brisk_takeOption(args, "--renderer", "gl");
    if (name == "gl") return RENDERER_OPENGL;
    if (name == "d3d") return RENDERER_DIRECT3D;
    throw brisk_usage_error{"--renderer is gl or d3d, not '" + name + "'"};
}

bool brisk_useSource(const char* command, const std::string& source) {
    std::vector<uint8_t> archive;
    std::string error, kind;
    // A directory is packed on the spot; any other path is loaded as a file that already holds an
    // archive.
    if (std::filesystem::is_directory(source)) {
        rarwrite_optionst options;
        options.store = true; // the engine reads stored members fastest; size does not matter here
        if (!rarwrite_directoryArchive(command, source, options, archive)) return false;
    } else if (!rarwrite_loadImage(source, archive, kind, error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return false;
    }
    // The vector is gone after return, so the file module gets a malloc'd copy, which is not freed
    // here once handed over.
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    if (!image) return false;
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    return true;
}
