/*
 * Binds the log table to three functions with empty bodies, so callers need no special case.
 */
#include "core/log.h"

static void log_initSystem(const char*) {}
static void log_freeSystem() {}
static void log_addLine(const char*) {}

static const log_interfacet log_Interface = {log_initSystem, log_freeSystem, log_addLine};

const log_interfacet* log_getInterface() {
    return &log_Interface;
}
