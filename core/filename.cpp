#include "core/file.h"

#include <cstring>

namespace brisk {

int toupper(int character) {
    int c = static_cast<signed char>(character);
    if (c >= 0x3a && c <= 0x60 && c != '\\' && c != '_') c = static_cast<signed char>(c + 0x20);
    if (c == '/' || c == '\\') c = '_';
    return c;
}

} // namespace brisk

int stricomp(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (brisk::toupper(*a) != brisk::toupper(*b)) return 1;
    return *a == 0 && *b == 0 ? 0 : 1;
}

static char pathBuffer[64] = "data\\";
static const size_t PREFIX_LENGTH = 5;

// A longer name is cut to fit; file_loadFile refuses such names before it gets here.
char* GetFileName(const char* name) {
    size_t length = strnlen(name, sizeof pathBuffer - PREFIX_LENGTH - 1);
    std::memcpy(pathBuffer + PREFIX_LENGTH, name, length);
    pathBuffer[PREFIX_LENGTH + length] = 0;
    return pathBuffer;
}
