// The system core: the one record through which every module reaches every other one.
//
// Each module publishes a constant table of operations through <module>_getInterface();
// getInterfaces() gathers them here. `renderer` is filled later by the window module with the
// backend chosen at setMode time; `time` is the scene clock in seconds, written once per frame by
// the frame loop and read by the players. Main thread only.
//
// Lifecycle: initSystem(settings) starts the subsystems in a fixed order, freeSystem() stops them
// in reverse; every shut-down step copes with a subsystem that never started, so error_fatal may
// run freeSystem at any point of start-up.
#pragma once

struct mem_interfacet;
struct dv_interfacet;
struct file_interfacet;
struct image_interfacet;
struct video_interfacet;
struct renderert;
struct malloc_interfacet;
struct zplash_interfacet;
struct log_interfacet;
struct daze_interfacet;
struct vorbis_interfacet;
struct math_interfacet;

struct interfacest {
    mem_interfacet* mem; // the pool's table carries the temparea data field, so it is not const
    const dv_interfacet* dv;
    const file_interfacet* file;
    const image_interfacet* image;
    const video_interfacet* video;
    const renderert* renderer; // null until video->setMode picks a backend
    const malloc_interfacet* malloc;
    const zplash_interfacet* zplash;
    const log_interfacet* log;
    const daze_interfacet* daze;
    const vorbis_interfacet* vorbis;
    const math_interfacet* math;
    float time; // scene time in seconds
};

// Start-up settings: filled by the entry point, completed by the launcher.
struct settingst {
    int heapSize;          // bytes of the main memory pool
    void* fileSystemParam; // handed to file->initSystem, unused there
    int rendererId;        // a backend's id in the renderer table (renderer/renderer.h)
    int width;
    int height;
    int fullScreen; // 1 = switch the display mode, 0 = windowed
};

extern interfacest interfaces;

// Fills every table field of `interfaces` except renderer; leaves time alone.
void getInterfaces();
// Starts the engine in the fixed order; returns &interfaces. Checks no results: each subsystem
// reports its own failures.
interfacest* initSystem(settingst* settings);
// Stops the engine in reverse order. Safe after a partial start-up.
void freeSystem();
