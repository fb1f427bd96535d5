// The log interface: every line is discarded and no file is ever opened, so a read-only or
// missing working directory changes nothing.
#pragma once

struct log_interfacet {
    // Takes the log file name; opens nothing.
    void (*initSystem)(const char* fileName);
    void (*freeSystem)();
    // Takes one NUL-terminated piece of a line; discards it.
    void (*addLine)(const char* text);
};

const log_interfacet* log_getInterface();
