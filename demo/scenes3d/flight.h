// The paper plane's flight: a dart whose wings unfold and flutter, flying an S curve over strips of
// paper standing like ridges, under two cut-paper clouds, followed by Camera01. Written as glTF.
#pragma once

#include <string>

// Writes flight.gltf and flight.bin into dir. The sheet textures (paper.png, strip.png) are looked
// for beside them, the cloud as artDir/cloud.png (a path relative to dir). False on I/O errors.
bool writeFlight(const std::string& dir, const std::string& artDir);
