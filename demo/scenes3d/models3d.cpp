// Writes the sources of the presentation's 3D scenes that are not hand-written: the paper
// textures and the paper plane's flight as glTF, for `brisk z3d build`.
//
// usage: models3d OUTDIR ARTDIR   (ARTDIR: the painted 2D artwork, relative to OUTDIR)

#include "flight.h"
#include "paper_textures.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: models3d OUTDIR ARTDIR\n");
        return 2;
    }
    if (!paintPaperTextures(argv[1]) || !writeFlight(argv[1], argv[2])) {
        std::fprintf(stderr, "models3d: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
