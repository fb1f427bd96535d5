// The --renderer option of the commands that draw through the engine.
#pragma once

#include "tools/brisk/command.h"

// Removes "--renderer NAME" from args and returns the renderer id it names: gl (the default)
// RENDERER_OPENGL, d3d RENDERER_DIRECT3D. Any other name is a usage error.
int brisk_takeRenderer(brisk_args& args);

// Hands the file module the archive for SOURCE: a packed executable, or a directory of data files
// packed in memory as `brisk pack` would. False with a message (prefixed by command) on failure.
bool brisk_useSource(const char* command, const std::string& source);
