// Paints the presentation's clips frame by frame, and the paper mounts they are shown in.
//
// usage: clip_frames fold|bloom|ink|mounts DIR
#include "demo/clips/clips.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: clip_frames fold|bloom|ink|mounts DIR\n");
        return 2;
    }
    const char* what = argv[1];
    bool (*paint)(const std::string&) = !std::strcmp(what, "fold")     ? paintFold
                                        : !std::strcmp(what, "bloom")  ? paintBloom
                                        : !std::strcmp(what, "ink")    ? paintInk
                                        : !std::strcmp(what, "mounts") ? paintMounts
                                                                       : nullptr;
    if (!paint) {
        std::fprintf(stderr, "clip_frames: unknown clip '%s' (fold, bloom, ink or mounts)\n", what);
        return 2;
    }
    return paint(argv[2]) ? 0 : 1;
}
