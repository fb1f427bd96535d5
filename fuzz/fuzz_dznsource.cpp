// The scene source compiler (`brisk dzn build`): any text is compiled, and what compiles is written
// and read back by the engine's reader, which must accept it.
#include "core/interfaces.h"
#include "core/memsys.h"
#include "fuzz/harness.h"
#include "tools/dzn/dzn.h"
#include "zplash/internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    dzn_design design;
    try {
        // Pictures resolve against an empty folder: only the structure of the source is exercised.
        design = dzn_compile(text, "/nonexistent", "fuzz.json");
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
