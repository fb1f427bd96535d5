// Run-time loading of the software device as the library "d3d8.dll" (on Linux, where it is the
// only Direct3D; Windows loads the system's, platform/windows/d3d8_library.cpp).
#include "platform/d3d8/d3d8_device.h"

#include <cstring>
#include <strings.h>

using namespace d3d8;

static int libraryToken;

void* d3d8_loadLibrary(const char* name) {
    if ((faults & D3D8_FAULT_NO_LIBRARY) || !name || strcasecmp(name, "d3d8.dll") != 0) return nullptr;
    return &libraryToken;
}

void* d3d8_getProcAddress(void* module, const char* name) {
    if (module != &libraryToken || (faults & D3D8_FAULT_NO_ENTRY) || !name ||
        std::strcmp(name, "Direct3DCreate8") != 0)
        return nullptr;
    return reinterpret_cast<void*>(&Direct3DCreate8);
}
