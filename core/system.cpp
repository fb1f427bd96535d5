#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/malloc.h"
#include "core/memsys.h"
#include "crash/disasm.h"
#include "dv/dv.h"
#include "image/image.h"
#include "math/mathlib.h"
#include "sound/daze.h"
#include "sound/vorbis.h"
#include "video/video.h"
#include "zplash/zplash.h"

#include <new>

#define OS_HEAP_SIZE 4194304

// Memory the C++ library could not get (a file too large for a memory limit) ends the program with
// a message naming what was being loaded, not a crash report.
static void outOfMemory() {
    const char* name = file_lastAsked();
    error_fatal("out of memory while loading %s\n", *name ? name : "the presentation");
}

void getInterfaces() {
    interfaces.mem = mem_getInterface();
    interfaces.dv = dv_getInterface();
    interfaces.file = file_getInterface();
    interfaces.malloc = malloc_getInterface();
    interfaces.log = log_getInterface();
    interfaces.image = image_getInterface();
    interfaces.video = video_getInterface();
    interfaces.daze = daze_getInterface();
    interfaces.vorbis = vorbis_getInterface();
    interfaces.zplash = zplash_getInterface();
    interfaces.math = math_getInterface();
}

interfacest* initSystem(settingst* settings) {
    error_setShutdown(freeSystem);
    std::set_new_handler(outOfMemory);
    disasm_init();
    getInterfaces();
    interfaces.log->initSystem("demosystem.log");
    interfaces.mem->init(settings->heapSize);
    interfaces.malloc->initSystem(OS_HEAP_SIZE);
    interfaces.file->initSystem(settings->fileSystemParam);
    interfaces.video->initSystem();
    interfaces.daze->initSystem();
    return &interfaces;
}

// Each step copes with a subsystem that never started; a step whose table was never bound is skipped.
void freeSystem() {
    if (interfaces.daze) interfaces.daze->freeSystem();
    if (interfaces.video) interfaces.video->freeSystem();
    if (interfaces.malloc) interfaces.malloc->freeSystem();
    if (interfaces.mem) interfaces.mem->free();
    disasm_free();
}
