// The 3D scenes' own paper: an even sheet (paper.png) for folded pieces and a strip standing on
// edge (strip.png, lit rim at the top). Near-white, like the 2D artwork: colour comes from materials.
#pragma once

#include <string>

// Writes both PNG files into dir; false on I/O errors.
bool paintPaperTextures(const std::string& dir);
