// The clip generators: each writes its frames into DIR as 0000.png, 0001.png, …; false on failure.
#pragma once

#include <string>

bool paintFold(const std::string& dir);
bool paintBloom(const std::string& dir);
bool paintInk(const std::string& dir);
// The paper mounts the clips are shown in: PICTURES/postcard.png, rosette.png and scroll.png.
bool paintMounts(const std::string& pictures);
