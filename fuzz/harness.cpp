#include "fuzz/harness.h"

#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/malloc.h"
#include "core/memsys.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdlib>
#include <cstring>

#define FUZZ_POOL_SIZE (48 << 20)

void fuzz_startEngine() {
    // No message box may wait for a click: the reports still reach stderr.
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    getInterfaces();
    interfaces.mem->init(FUZZ_POOL_SIZE);
    interfaces.malloc->initSystem(4194304);
    error_setShutdown([] { throw fuzz_fatal{}; });
}

fuzz_input::fuzz_input() {
    interfaces.mem->setFreePoint();
}

fuzz_input::~fuzz_input() {
    interfaces.mem->freeMemFromPoint();
}

void fuzz_serveFile(const std::string& name, const uint8_t* bytes, size_t size) {
    rarwrite_optionst options;
    options.store = true;
    std::vector<uint8_t> archive = rarwrite_archive({{"data\\" + name, {bytes, bytes + size}, 0}}, options);
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
}
