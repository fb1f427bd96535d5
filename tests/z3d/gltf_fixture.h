// A small animated glTF scene written by the tests, and the motion it describes, computed here
// independently of the compiler: an arm turning about the vertical axis carrying a textured cube
// (translation LINEAR, a tilt and a non-uniform STEP scale), a moon on a CUBICSPLINE path, a camera
// "Camera01" and a point light.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using mat4 = std::array<double, 16>; // column-major, glTF's order

// A unit cube round the origin: four vertices per face with its face normal and (u, v) over the
// whole picture, two counter-clockwise triangles per face.
void gltf_cube(std::vector<float>& pos, std::vector<float>& nor, std::vector<float>& uv,
               std::vector<uint16_t>& idx);

// Writes scene.gltf, scene.bin and checker.png into dir; `edit` may change the JSON before it is
// written (the malformed-file tests).
void gltf_writeFixture(const std::string& dir, void (*edit)(nlohmann::json&) = nullptr);

// World matrices the glTF defines at time t (seconds), in glTF's y-up space.
mat4 gltf_cubeWorld(double t);
mat4 gltf_moonWorld(double t);
// Camera and light in glTF world space.
extern const double GLTF_CAMERA_EYE[3];
extern const double GLTF_CAMERA_PITCH; // radians about x, looking down
extern const double GLTF_LIGHT[3];
