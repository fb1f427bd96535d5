// The camera a glTF scene is drawn through, and the camera and light made up for files without them.
#include "tools/z3d/gltf_internal.h"

#include <cmath>
#include <numbers>

#define FRAMING_FOV 45.0 // degrees, vertical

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

// The box's bounding sphere fits the vertical field of view; the 4:3 screen is wider still.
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
    z3d_camera c;
    c.name = Z3D_CAMERA_NAME;
    // glTF (x, y, z) is the engine's (x, -z, y): +z becomes -y, and glTF's up +y the engine's +z,
    // which is the renderer's up at roll 0.
    c.position = {float(centre[0]), float(-(centre[2] + distance)), float(centre[1])};
    c.target = {float(centre[0]), float(-centre[2]), float(centre[1])};
    c.fov = float(FRAMING_FOV / Z3D_FOV_DEGREES);
    return c;
}

z3d_vec3 gltf_keyLight(const z3d_camera& c) {
    double f[3] = {c.target.x - c.position.x, c.target.y - c.position.y, c.target.z - c.position.z};
    double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= length;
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
    // Up and left of the eye by 0.7 of the viewing distance: about 35° each way seen from the target.
    z3d_vec3 l;
    l.x = float(c.position.x + 0.7 * length * (top[0] - right[0]));
    l.y = float(c.position.y + 0.7 * length * (top[1] - right[1]));
    l.z = float(c.position.z + 0.7 * length * (top[2] - right[2]));
    return l;
}
