// brisk z3d build SOURCE -o OUT.z3d [--camera NAME|INDEX] [--scene N|NAME] [--animation NAME]
// brisk z3d info FILE.z3d [--time T]
#include "core/memsys.h"
#include "tools/brisk/command.h"
#include "tools/z3d/z3d.h"

#include <cstdio>
#include <cstdlib>

// Works on the list z3d() has already stripped of the verb, and shrinks it further: each option is
// removed with its value until only SOURCE should be left.
static int z3dBuild(brisk_args& args) {
    z3d_buildOptions options;
    options.output = brisk_takeOption(args, "-o");
    options.camera = brisk_takeOption(args, "--camera");
    options.animation = brisk_takeOption(args, "--animation");
    options.scene = brisk_takeOption(args, "--scene");
    // Must follow the four takes above, or the known options would be rejected as well. It also
    // precedes the count, so a mistyped option is named instead of giving the general message.
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1 || options.output.empty())
        throw brisk_usage_error{"build needs SOURCE and -o OUT.z3d"};
    // Only z3d_error is reported here, with status 1. Other exceptions pass through to the
    // handlers in main.cpp.
    try {
        z3d_scene scene = z3d_compileFile(args[0], options);
        z3d_save(scene, args[0], options.output);
    } catch (const z3d_error& error) {
        std::fprintf(stderr, "brisk z3d: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Like z3dBuild, takes its option before rejecting the rest and counting what is left.
static int z3dInfo(brisk_args& args) {
    std::string timeText = brisk_takeOption(args, "--time");
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1) throw brisk_usage_error{"info needs one FILE"};
    float time = 0;
    if (!timeText.empty()) {
        char* end = nullptr;
        time = std::strtof(timeText.c_str(), &end);
        // *end refuses trailing text, as in "12s". The test is written !(time >= 0) because NaN
        // fails every comparison and so is refused too; infinity falls to the upper limit.
        if (*end || !(time >= 0) || time > 3600) throw brisk_usage_error{"--time is seconds from 0 to 3600"};
    }
    // The engine loads a scene whole into its temporary area: nothing larger can be one.
    std::vector<uint8_t> file = brisk_readInput(args[0], TEMP_SIZE);
    // A null pointer says that no time was given, which keeps it apart from --time 0. The result
    // is the exit status.
    return z3d_info(args[0], file, timeText.empty() ? nullptr : &time, stdout, stderr);
}

// Takes the verb off a copy of the arguments, so that both handlers see only their own options and
// files. The empty check must come before args[0] is read.
static int z3d(const brisk_args& arguments) {
    brisk_args args = arguments;
    if (args.empty()) throw brisk_usage_error{"needs build or info"};
    std::string verb = args[0];
    args.erase(args.begin());
    if (verb == "build") return z3dBuild(args);
    if (verb == "info") return z3dInfo(args);
    throw brisk_usage_error{"unknown verb '" + verb + "'"};
}

// Runs during static initialisation, so the command is in the table before main looks it up.
BRISK_COMMAND(
    "z3d",
    "build SOURCE(.gltf|.glb|.json) -o OUT.z3d [--camera NAME|INDEX] [--scene N|NAME] [--animation NAME] | "
    "info FILE.z3d [--time T]",
    "compile a glTF file or a JSON scene source into a Z3D scene (textures written beside it), or check a "
    "Z3D "
    "file and print its structure",
    z3d,
    "build   compiles SOURCE into OUT.z3d and its textures beside it (docs/z3d-source.md); a failed build\n"
    "        writes nothing. From glTF:\n"
    "        --camera NAME|INDEX  the camera to draw through, by name or by its number in node order\n"
    "                             (default: the only one, else the one named Camera01, else the first;\n"
    "                             a file without cameras gets one that frames the whole scene)\n"
    "        --scene N|NAME       the scene to build (default: the file's own)\n"
    "        --animation NAME     the one animation to use when several animate the same node\n"
    "info    checks FILE.z3d with the engine's own reader and prints its materials, cameras, lights and\n"
    "        node tree; --time T (seconds) also animates that moment and prints every node's world\n"
    "        matrix and the draw order.");
