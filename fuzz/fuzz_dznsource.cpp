// The scene source compiler (`brisk dzn build`): any text is compiled, and what compiles is written
// and read back by the engine's reader, which must accept it. Pictures resolve against a folder
// with one small picture.
#include "core/interfaces.h"
#include "core/memsys.h"
#include "fuzz/harness.h"
#include "tools/dzn/dzn.h"
#include "zplash/internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

static dzn_options options;

// A folder holding p.tga, a 4 × 2 picture with alpha, which the seeds' bitmaps all name: the
// compiler then gets past the bitmaps to the shapes, sprites and timelines.
static void makePictureFolder() {
    static char folder[] = "/tmp/fuzz-dznsource-XXXXXX";
    if (!mkdtemp(folder)) return;
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 32, 8};
    std::string path = std::string(folder) + "/p.tga";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(header, 1, sizeof header, f);
        for (int i = 0; i < 8; ++i) {
            const unsigned char pixel[4] = {uint8_t(i * 30), 200, uint8_t(255 - i * 30), uint8_t(i * 36)};
            std::fwrite(pixel, 1, 4, f);
        }
        std::fclose(f);
    }
    options.pictureFolders = {folder};
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    makePictureFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    dzn_design design;
    try {
        design = dzn_compile(text, "/nonexistent/", "fuzz.json", options);
    } catch (const std::exception&) {
        return 0;
    }
    std::vector<uint8_t> file = dzn_write(design);
    fuzz_input scope;
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size())));
    std::memcpy(image, file.data(), file.size());
    char message[512];
    if (!zplash_readDZN("fuzz.dzn", image, int(file.size()), message, sizeof message)) {
        std::fprintf(stderr, "the compiler wrote a file the reader refuses: %s\n", message);
        std::abort();
    }
    return 0;
}
