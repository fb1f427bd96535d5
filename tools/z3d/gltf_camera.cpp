// The camera a glTF scene is drawn through, and the camera and light made up for files without them.
#include "tools/z3d/gltf_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#define FRAMING_FOV 45.0   // degrees, vertical
#define FRAMING_RIGHT 30.0 // degrees: the made-up camera's place, turned right of the scene's front
#define FRAMING_ABOVE 25.0 // ... and raised above it
#define KEY_LEFT 30.0      // degrees: the made-up key light's place, left of the camera seen from its target
#define KEY_ABOVE 10.0     // ... and above it
#define MADE_UP_AMBIENT 3.0f // times the material's ambient colour, without lights of the file's own

int gltf_nameOrNumber(const std::vector<std::string>& names, const std::string& wanted) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted) return int(i);
    if (!wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 9 &&
        std::stoul(wanted) < names.size())
        return int(std::stoul(wanted));
    return -1;
}

size_t gltf_chooseCamera(const gltf_buildt& b, const std::vector<std::string>& names,
                         const std::string& wanted) {
    auto label = [&](size_t i) {
        return std::to_string(i) + " " + (names[i].empty() ? "(unnamed)" : "\"" + names[i] + "\"");
    };
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + label(i);
    if (!wanted.empty()) {
        if (int at = gltf_nameOrNumber(names, wanted); at >= 0) return size_t(at);
        b.fault("no perspective camera is named or numbered \"" + wanted + "\" (cameras: " + list + ")");
    }
    if (names.size() == 1) return 0;
    size_t chosen = 0;
    for (size_t i = names.size(); i-- > 0;)
        if (names[i] == Z3D_CAMERA_NAME) chosen = i;
    b.say(std::to_string(names.size()) + " cameras: " + list + "; drawing through " + label(chosen) +
          " (choose with --camera NAME|INDEX)");
    return chosen;
}

// The scene's bounding sphere fits the vertical field of view (the 4:3 screen is wider still), seen
// from FRAMING_RIGHT to the right of the scene's front (+z) and FRAMING_ABOVE above it, so that a box
// shows its front, right side and top.
z3d_camera gltf_framingCamera(const gltf_buildt& b, const double lo[3], const double hi[3]) {
    double centre[3], r = 0;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (lo[k] + hi[k]) / 2;
        r += (hi[k] - lo[k]) * (hi[k] - lo[k]) / 4;
    }
    r = std::max(std::sqrt(r), 1e-3);
    double distance = r / std::sin(FRAMING_FOV / 2 * std::numbers::pi / 180);
    if (distance - r < Z3D_NEAR || distance + r > Z3D_FAR) {
        char size[32];
        std::snprintf(size, sizeof size, 2 * r >= 1 ? "%.0f" : "%.2g", 2 * r);
        b.warn(std::string("the scene is ") + size + " units across; the engine draws only what lies " +
               "between 0.1 and 10000 units from the camera, so part of it is cut off (scale it)");
    }
    double right = FRAMING_RIGHT * std::numbers::pi / 180, above = FRAMING_ABOVE * std::numbers::pi / 180;
    double eye[3] = {centre[0] + distance * std::cos(above) * std::sin(right),
                     centre[1] + distance * std::sin(above),
                     centre[2] + distance * std::cos(above) * std::cos(right)};
    z3d_camera c;
    c.name = Z3D_CAMERA_NAME;
    // glTF (x, y, z) is the engine's (x, -z, y): glTF's up +y becomes the engine's +z, which is the
    // renderer's up at roll 0.
    c.position = {float(eye[0]), float(-eye[2]), float(eye[1])};
    c.target = {float(centre[0]), float(-centre[2]), float(centre[1])};
    c.fov = float(FRAMING_FOV / Z3D_FOV_DEGREES);
    char note[200];
    std::snprintf(note, sizeof note,
                  "no camera; made \"" Z3D_CAMERA_NAME "\", looking at the whole scene as it stands at the "
                  "start from %.0f° right of its front (+z) and %.0f° above, with a %.0f° field of view",
                  FRAMING_RIGHT, FRAMING_ABOVE, FRAMING_FOV);
    b.say(note);
    return c;
}

void gltf_madeUpLighting(gltf_buildt& b, const z3d_camera& c, const double lo[3], const double hi[3]) {
    double f[3] = {c.target.x - c.position.x, c.target.y - c.position.y, c.target.z - c.position.z};
    double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= length;
    // The scene's middle in engine space, (x, -z, y), and the camera's distance from it.
    double middle[3] = {(lo[0] + hi[0]) / 2, -(lo[2] + hi[2]) / 2, (lo[1] + hi[1]) / 2};
    double eye[3] = {c.position.x - middle[0], c.position.y - middle[1], c.position.z - middle[2]};
    double distance = std::max(std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]), 1e-3);
    // The renderer's up before the view turns it: (sin -roll, 0, cos -roll).
    double up[3] = {std::sin(-c.roll), 0, std::cos(-c.roll)};
    double right[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    double rl = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
    if (rl < 1e-6) { // looking straight along the up vector: any side will do
        right[0] = 1, right[1] = right[2] = 0, rl = 1;
    }
    for (double& v : right) v /= rl;
    double top[3] = {right[1] * f[2] - right[2] * f[1], right[2] * f[0] - right[0] * f[2],
                     right[0] * f[1] - right[1] * f[0]};
    // Seen from the scene's middle: the key KEY_LEFT to the left of the eye and KEY_ABOVE above it, as
    // far away; the rim light straight opposite, behind the scene.
    double left = KEY_LEFT * std::numbers::pi / 180, above = KEY_ABOVE * std::numbers::pi / 180;
    double toKey[3];
    for (int k = 0; k < 3; ++k)
        toKey[k] = -f[k] * std::cos(above) * std::cos(left) - right[k] * std::cos(above) * std::sin(left) +
                   top[k] * std::sin(above);
    auto at = [&](double side) {
        return z3d_vec3{float(middle[0] + side * distance * toKey[0]),
                        float(middle[1] + side * distance * toKey[1]),
                        float(middle[2] + side * distance * toKey[2])};
    };
    b.scene.lights = {at(1), at(-1)};
    // OpenGL lights a colour with 0.2 × ambient plus 0.2 × diffuse × cos per light, Direct3D with
    // 0.1 × ambient plus 0.3 × diffuse × cos per light: with two lights both give 0.2 × ambient,
    // which the raised ambient makes 0.6 of the colour; the key adds about 0.17 (OpenGL) or 0.26
    // (Direct3D) on a face turned to the camera, nothing on the sides turned from it.
    for (z3d_material& m : b.scene.materials)
        for (int k = 0; k < 3; ++k) m.ambient[k] *= MADE_UP_AMBIENT;
    char note[160];
    std::snprintf(note, sizeof note,
                  "no lights; added a key light %.0f° left of and %.0f° above the camera, a rim light behind "
                  "the scene, and raised the materials' ambient colour %.1f times",
                  KEY_LEFT, KEY_ABOVE, double(MADE_UP_AMBIENT));
    b.say(note);
}
