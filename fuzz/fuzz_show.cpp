// The show list as the player reads it before its launcher: any text is either a show of 1 to 64
// names that fit the engine's lookup, or a fault, never a read outside the input.
#include "main/scenes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, so that AddressSanitizer sees any read past the end.
    std::vector<char> text(data, data + size);
    main_showt show;
    char error[MAIN_ERROR_SIZE];
    if (!main_parseShow(text.data(), int(text.size()), &show, error)) {
        if (!error[0]) std::abort(); // a fault always says what it is
        return 0;
    }
    if (show.count < 1 || show.count > MAIN_SCENES_MAX) std::abort();
    for (int k = 0; k < show.count; ++k)
        if (std::strlen(show.scenes[k]) > FILE_NAME_MAX) std::abort();
    return 0;
}
