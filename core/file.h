// Stand-in for the file module of the archive branch, same table; on a merge conflict take that version.
#pragma once
struct file_interfacet {
    void (*initSystem)(void* param);
    int (*loadFile)(const char* name, void* destination);
    int (*loadFileToTemp)(const char* name);
    void (*freeSystem)();
};
const file_interfacet* file_getInterface();
