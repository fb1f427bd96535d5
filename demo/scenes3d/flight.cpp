#include "flight.h"

#include "gltf_writer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
constexpr float LENGTH = 10.0f; // seconds: scene 4's length, so the flight starts with the scene
constexpr float STEP = 1.0f / 6.0f;

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 operator*(Vec3 a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalize(Vec3 a) {
    return a * (1.0f / std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]));
}
float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

Quat axisAngle(Vec3 axis, float radians) {
    float s = std::sin(radians / 2);
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(radians / 2)};
}

// The rotation taking the x, y and z axes onto the columns x, y, z (orthonormal, right-handed).
Quat fromBasis(Vec3 x, Vec3 y, Vec3 z) {
    float trace = x[0] + y[1] + z[2];
    if (trace > 0) {
        float s = 0.5f / std::sqrt(trace + 1);
        return {(y[2] - z[1]) * s, (z[0] - x[2]) * s, (x[1] - y[0]) * s, 0.25f / s};
    }
    if (x[0] > y[1] && x[0] > z[2]) {
        float s = 2 * std::sqrt(1 + x[0] - y[1] - z[2]);
        return {0.25f * s, (y[0] + x[1]) / s, (z[0] + x[2]) / s, (y[2] - z[1]) / s};
    }
    if (y[1] > z[2]) {
        float s = 2 * std::sqrt(1 + y[1] - x[0] - z[2]);
        return {(y[0] + x[1]) / s, 0.25f * s, (z[1] + y[2]) / s, (z[0] - x[2]) / s};
    }
    float s = 2 * std::sqrt(1 + z[2] - x[0] - y[1]);
    return {(z[0] + x[2]) / s, (z[1] + y[2]) / s, 0.25f * s, (x[1] - y[0]) / s};
}

// A camera looks down its -z with +y up.
Quat lookAt(Vec3 eye, Vec3 target) {
    Vec3 forward = normalize(target - eye);
    Vec3 right = normalize(cross(forward, {0, 1, 0}));
    return fromBasis(right, cross(right, forward), forward * -1.0f);
}

// The flight path by distance flown: from where the wings unfold, toward the viewer and close
// past the lens, then away to the right into the distance, climbing; always a little below the
// viewer's eye so that the wings show their lit tops. A Catmull-Rom curve through points about
// SPACING apart.
constexpr float SPACING = 2.2f;
const Vec3 waypoints[] = {{-1.4f, 1.2f, 4.2f}, {-1.0f, 1.5f, 6.3f}, {0.3f, 1.8f, 7.5f}, {1.8f, 1.9f, 7.4f},
                          {3.0f, 2.0f, 4.8f},  {3.6f, 2.2f, 2.4f},  {4.0f, 2.4f, 0.0f}, {4.3f, 2.7f, -2.4f}};
constexpr int WAYPOINTS = sizeof waypoints / sizeof waypoints[0];

Vec3 path(float s) {
    float at = std::clamp(s / SPACING, 0.0f, float(WAYPOINTS - 1) - 1e-4f);
    int i = int(at);
    float u = at - float(i);
    Vec3 p1 = waypoints[i], p2 = waypoints[i + 1];
    Vec3 p0 = i > 0 ? waypoints[i - 1] : p1 * 2.0f - p2;
    Vec3 p3 = i + 2 < WAYPOINTS ? waypoints[i + 2] : p2 * 2.0f - p1;
    Vec3 m1 = (p2 - p0) * 0.5f, m2 = (p3 - p1) * 0.5f;
    float u2 = u * u, u3 = u2 * u;
    return p1 * (2 * u3 - 3 * u2 + 1) + m1 * (u3 - 2 * u2 + u) + p2 * (-2 * u3 + 3 * u2) + m2 * (u3 - u2);
}

// The plane hovers while its wings unfold, then speeds up to two units a second.
float flown(float t) {
    float u = std::max(0.0f, t - 1.6f);
    return 2.0f * (u - 1.2f * (1 - std::exp(-u / 1.2f)));
}

float heading(Vec3 direction) {
    return std::atan2(-direction[2], direction[0]);
}

Quat planeOrientation(float t) {
    float s = flown(t);
    Vec3 forward = normalize(path(s + 0.05f) - path(s));
    Vec3 ahead = normalize(path(s + 0.55f) - path(s + 0.5f));
    // Bank into the turn, by how fast the heading changes.
    float turn = std::remainder(heading(ahead) - heading(forward), 2 * PI) / 0.5f;
    float speed = flown(t + 0.01f) - s > 0 ? (flown(t + 0.01f) - s) / 0.01f : 0.0f;
    float bank = std::clamp(-0.45f * turn * speed, -0.8f, 0.8f);
    Vec3 side = normalize(cross(forward, {0, 1, 0}));
    Vec3 up = cross(side, forward);
    Vec3 bankedUp = up * std::cos(bank) + side * std::sin(bank);
    // The plane's nose is +x, its left wing +z.
    return fromBasis(forward, bankedUp, cross(forward, bankedUp));
}

// Wings stand folded up, open out on the beat, then flutter with every other beat.
float wingAngle(float t) {
    float open = smooth((t - 0.4f) / 1.2f);
    float flutter = 0.09f * std::sin(2 * PI * t) * smooth(t - 1.6f);
    return (1.45f * (1 - open) + 0.18f * open) + flutter;
}

// A piece of the plane, drawn PLANE_SIZE times larger than the unit sheet it is folded from.
constexpr float PLANE_SIZE = 1.2f;

MeshData triangle(Vec3 a, Vec3 b, Vec3 c) {
    MeshData m;
    for (Vec3 p : {a, b, c}) {
        m.positions.push_back(p * PLANE_SIZE);
        m.uvs.push_back({0.5f + p[0], 0.5f + p[2]});
    }
    m.indices = {0, 1, 2};
    return m;
}

// A strip of paper standing on edge along x, its top following a ridge line, curling a little in z.
MeshData ridgeStrip(float z, float base, float amplitude, float phase, float width) {
    MeshData m;
    const int segments = 40;
    for (int k = 0; k <= segments; ++k) {
        float x = -width / 2 + width * k / segments;
        float top = base + amplitude * std::sin(0.42f * x + phase) +
                    0.4f * amplitude * std::sin(1.05f * x + 2 * phase);
        float curl = 0.35f * std::sin(0.3f * x + phase);
        float slope = 0.35f * 0.3f * std::cos(0.3f * x + phase);
        Vec3 normal = normalize({-slope, 0.15f, 1});
        m.positions.push_back({x, top, z + curl});
        m.positions.push_back({x, -3.2f, z + curl});
        m.normals.push_back(normal);
        m.normals.push_back(normal);
        float u = float(k) / segments;
        m.uvs.push_back({u, 0});
        m.uvs.push_back({u, 1});
    }
    for (int k = 0; k < segments; ++k) {
        uint16_t a = uint16_t(2 * k);
        m.indices.insert(m.indices.end(), {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2),
                                           uint16_t(a + 1), uint16_t(a + 3)});
    }
    return m;
}

MeshData quad(float width, float height) {
    MeshData m;
    m.positions = {{-width / 2, -height / 2, 0},
                   {width / 2, -height / 2, 0},
                   {width / 2, height / 2, 0},
                   {-width / 2, height / 2, 0}};
    m.normals.assign(4, {0, 0, 1});
    m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

} // namespace

bool writeFlight(const std::string& dir, const std::string& artDir) {
    GltfWriter g;
    int paper = g.addTexture("paper.png");
    int strip = g.addTexture("strip.png");
    int cloud = g.addTexture(artDir + "/cloud.png");

    // The plane: a keel and two wings hinged on it, folded flat-shaded paper seen from both sides.
    int sheet = g.addMaterial("sheet", {1.0f, 0.98f, 0.94f}, paper, false, true);
    std::vector<float> times;
    for (float t = 0; t < LENGTH + STEP / 2; t += STEP) times.push_back(t);
    std::vector<Vec3> positions;
    std::vector<Quat> turns, leftWing, rightWing;
    for (float t : times) {
        Vec3 p = path(flown(t));
        p[1] += 0.06f * std::sin(PI * t) * (1 - smooth(t - 1.6f));
        positions.push_back(p);
        turns.push_back(planeOrientation(t));
        leftWing.push_back(axisAngle({1, 0, 0}, -wingAngle(t)));
        rightWing.push_back(axisAngle({1, 0, 0}, wingAngle(t)));
    }
    int plane = g.addNode("plane", -1, positions[0], turns[0]);
    g.animateTranslation(plane, times, positions);
    g.animateRotation(plane, times, turns);
    int keel = g.addNode("keel", plane);
    g.setMesh(keel, g.addMesh("keel", triangle({0.5f, 0, 0}, {-0.5f, 0, 0}, {-0.42f, -0.13f, 0}), sheet));
    int left = g.addNode("wing left", plane, {0, 0, 0}, leftWing[0]);
    g.setMesh(left, g.addMesh("wing left", triangle({0.5f, 0, 0}, {-0.5f, 0, 0}, {-0.5f, 0, 0.45f}), sheet));
    g.animateRotation(left, times, leftWing);
    int right = g.addNode("wing right", plane, {0, 0, 0}, rightWing[0]);
    g.setMesh(right,
              g.addMesh("wing right", triangle({0.5f, 0, 0}, {-0.5f, 0, -0.45f}, {-0.5f, 0, 0}), sheet));
    g.animateRotation(right, times, rightWing);

    // The landscape: strips standing one behind the other, greener and darker toward the viewer,
    // the same greens the 2D ridges are tinted with. Three: each covers the screen's foot down to its
    // bottom edge, and textured fill is what the software device pays for.
    const struct {
        float z, base, amplitude, phase;
        Vec3 colour;
    } strips[] = {{3.0f, -1.05f, 0.22f, 5.2f, {0.26f, 0.4f, 0.3f}},
                  {1.0f, -1.35f, 0.25f, 4.0f, {0.32f, 0.45f, 0.36f}},
                  {-1.5f, -1.5f, 0.28f, 2.1f, {0.38f, 0.5f, 0.42f}}};
    int land = g.addNode("land", -1);
    int n = 0;
    for (const auto& s : strips) {
        std::string name = "strip " + std::to_string(++n);
        int material = g.addMaterial(name, s.colour, strip, false, false);
        int node = g.addNode(name, land);
        g.setMesh(node, g.addMesh(name, ridgeStrip(s.z, s.base, s.amplitude, s.phase, 30), material));
    }

    // Two cut-paper clouds, drawn blended over the sky.
    int cloudMaterial = g.addMaterial("cloud", {1, 1, 1}, cloud, true, false);
    int cloudMesh = g.addMesh("cloud", quad(4, 2), cloudMaterial);
    g.setMesh(g.addNode("cloud 1", -1, {-5.5f, 4.6f, -9}), cloudMesh);
    g.setMesh(g.addNode("cloud 2", -1, {6.5f, 5.8f, -14}), cloudMesh);

    // The camera drifts right and rises, and turns most of the way after the plane, so that the
    // plane stays in the picture as it sweeps past.
    int camera = g.addNode("Camera01", -1);
    g.setCamera(camera, 40 * PI / 180);
    std::vector<Vec3> eyes;
    std::vector<Quat> looks;
    for (size_t i = 0; i < times.size(); ++i) {
        float u = smooth(times[i] / LENGTH);
        Vec3 eye = lerp({-0.3f, 1.5f, 9.5f}, {1.3f, 2.6f, 8.6f}, u);
        Vec3 drift = normalize(lerp({-0.6f, 1.5f, 0}, {1.8f, 1.9f, 0}, u) - eye);
        eyes.push_back(eye);
        looks.push_back(lookAt(eye, eye + lerp(drift, normalize(positions[i] - eye), 0.7f)));
    }
    g.animateTranslation(camera, times, eyes);
    g.animateRotation(camera, times, looks);

    // The engine's lights are dim and colourless: paper reads white only under several. Most come
    // from above and in front, like the light on the 2D layers; one from below and one at the
    // viewer's height lift the undersides the plane shows as it banks past.
    const Vec3 lights[] = {{2, 12, 6},  {-3, 12, 5}, {0, 10, 10}, {5, 8, 9},
                           {-6, 6, 10}, {3, -4, 10}, {-1, 1, 12}};
    for (Vec3 p : lights) g.addPointLight(g.addNode("light", -1, p), 1);
    return g.write(dir, "flight");
}
