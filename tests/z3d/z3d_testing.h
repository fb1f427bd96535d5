// What the Z3D tool tests share: their scratch folder, the engine's reader over built bytes, the
// brisk program, and files read back.
#pragma once

#include "scene3d/scene3d.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

// The test program's scratch folder, removed when it ends.
fs::path scratch();

// Starts the math interface and the memory pool once.
void startEngine();
// The engine's own reader over written bytes; fails the test with its message (null then).
scenet* load(const std::vector<uint8_t>& file);
const nodet* findNode(const nodet* n, const std::string& name);

// glTF y-up → engine z-up: (x, y, z) → (x, -z, y).
std::array<double, 3> zUp(double x, double y, double z);

// The built brisk program.
std::string brisk();
std::string slurp(const fs::path& p);
std::vector<uint8_t> readBytes(const fs::path& p);
// An RGB PNG's pixels, rows top first; empty when unreadable.
std::vector<uint8_t> readPng(const fs::path& path, int& width, int& height);
