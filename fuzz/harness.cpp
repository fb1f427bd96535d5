#include "fuzz/harness.h"

#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/malloc.h"
#include "core/memsys.h"
#include "platform/window/messagebox.h"
#include "image/image.h"
#include "renderer/renderer.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdlib>
#include <cstring>

#define FUZZ_POOL_SIZE (48 << 20)

// The reports still reach stderr; a box would start a helper process for every refused input and
// slow the fuzzer down a hundredfold. Defined here, the platform's own is not linked in.
void platform_messageBox(const char*, const char*) {}

void fuzz_startEngine() {
    getInterfaces();
    interfaces.mem->init(FUZZ_POOL_SIZE);
    interfaces.malloc->initSystem(4194304);
    error_setShutdown([] { throw fuzz_fatal{}; });
}

// The pool's own rewind (freeMemFromPoint) neither zeroes nor counts the memory free again, so each
// input would see the last one's bytes in blocks that must come out zeroed, and the pool would run
// out after a few thousand inputs: the tools' release is the one that hands memory back whole.
fuzz_input::fuzz_input() : mark(interfaces.mem->malloc(0)) {}

fuzz_input::~fuzz_input() {
    mem_releaseTo(mark);
}

void fuzz_serveFile(const std::string& name, const uint8_t* bytes, size_t size) {
    rarwrite_optionst options;
    options.store = true;
    std::vector<uint8_t> archive = rarwrite_archive({{"data\\" + name, {bytes, bytes + size}, 0}}, options);
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
}

const renderert* fuzz_countingRenderer() {
    static uintptr_t nextTexture = 1;
    static const renderert counting = [] {
        renderert r{};
        r.RenderObject = [](const nodet*, scenet*) {};
        r.addObject = [](nodet*) {};
        r.AddTexture = [](imaget* image, int) { image->texture = nextTexture++; };
        r.DeleteTexture = [](imaget*) {};
        r.SetCamera = [](const camerat*) {};
        r.ClearBuffer = [] {};
        r.SetLight = [](const lightt*, int) {};
        r.renderQuad = [](const quadt*) {};
        r.setViewport = [](float, float, float, float) {};
        r.resetViewport = [] {};
        return r;
    }();
    return &counting;
}
