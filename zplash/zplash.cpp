// The zplash table and the loader: a DZN file from the file system into the pool, then into
// native records (dznread.cpp). The file image stays in the pool for the whole run: bitmap
// payloads are decoded from it at preparation.
#include "zplash/zplash.h"
#include "zplash/internal.h"

#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/memsys.h"

#include <cstdio>

static designt* zplash_loadDZN(const char* dznfile);

static const zplash_interfacet zplash_Interface = {zplash_showDZN, zplash_prepareDZN, zplash_loadDZN};

const zplash_interfacet* zplash_getInterface() {
    return &zplash_Interface;
}

static designt* zplash_loadDZN(const char* dznfile) {
    int size = interfaces.file->loadFileToTemp(dznfile);
    if (!size)
        error_fatal("size = interfaces.file->loadFileToTemp(dznfile) (file zplash(%d)) returned 0x%x\n",
                    __LINE__, size);
    unsigned char* raw = static_cast<unsigned char*>(interfaces.mem->malloc(size));
    if (!raw)
        error_fatal("(int)(raw = interfaces.mem->malloc(size)) (file zplash(%d)) returned 0x%x\n", __LINE__,
                    0);
    interfaces.mem->copyFromTemp(raw, size);
    designt* design = zplash_designFromImage(dznfile, raw, size);
    interfaces.log->addLine("zplash loading DZN: ");
    interfaces.log->addLine(dznfile);
    interfaces.log->addLine("\n");
    return design;
}
