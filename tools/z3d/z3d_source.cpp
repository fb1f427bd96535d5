// JSON source → z3d_scene (docs/z3d-source.md). Checked like a compiler: every object's keys are
// known ones (an unknown key is named with its path and the closest known key), every value has the
// type it should, and numbers lie in their ranges; the first fault ends the build.
#include "tools/z3d/z3d.h"

#include "renderer/renderer.h"
#include "tools/dzn/dzn.h"
#include "tools/files/spelling.h"
#include "tools/z3d/shapes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

using json = nlohmann::json;

namespace {

// Factor from the source's degrees to radians, as a double: 90 becomes about 1.5708.
#define DEGREES (std::numbers::pi / 180)

// What a node needs to know about a named material: its index in scene.materials, and whether its
// alpha was below 1, in which case node() marks the mesh as blended.
struct materialt {
    int index;
    bool blend;
};

// Holds the state of one build. compile() walks the document and hands each part to material(),
// node() or camera(), which check it, append to scene and recurse where needed; the small readers
// at the top check one value each. All of them report through fault(), which throws, so a
// half-built scene never reaches the caller.
struct sourcet {
    std::string where, baseDir;
    z3d_buildOptions options;
    z3d_scene scene;
    std::map<std::string, materialt> materials;
    std::map<std::string, std::string> textures; // source file + alpha → written name
    // Highest key frame met in any track, raised by keyCommon(); it becomes the scene length when
    // the source gives none.
    int lastFrame = 0;

    // Never returns, so callers go on after a check without an else branch. The text reads like
    // "a.json: nodes[0].name: expected a string, got number".
    [[noreturn]] void fault(const std::string& path, const std::string& what) const {
        throw z3d_error(where + ": " + path + ": " + what);
    }

    // Also proves that j is an object, so callers run it before they look up members. Only the
    // presence of unknown keys is checked here; required keys are left to the caller.
    void keys(const json& j, const std::string& path, std::initializer_list<const char*> allowed) const {
        if (!j.is_object()) fault(path, std::string("expected an object, got ") + j.type_name());
        for (const auto& item : j.items()) {
            const std::string& key = item.key();
            if (std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
                continue;
            // A null result means nothing close enough was found, and the message then carries no
            // suggestion.
            const char* best = spelling_nearest(key, allowed, 4);
            fault(path + "." + key,
                  best ? "unknown key (did you mean \"" + std::string(best) + "\"?)" : "unknown key");
        }
    }
    double number(const json& j, const std::string& path, double lo = -1e9, double hi = 1e9) const {
        if (!j.is_number()) fault(path, std::string("expected a number, got ") + j.type_name());
        double v = j.get<double>();
        // Written as a negated "inside" test so that a NaN, which fails every comparison, is
        // refused as well.
        if (!(v >= lo && v <= hi)) fault(path, "must lie in " + fmt(lo) + " … " + fmt(hi));
        return v;
    }
    int integer(const json& j, const std::string& path, int lo, int hi) const {
        // The test is on the JSON type, not the value: 10 passes, 10.0 is a float and is refused.
        // Going through number() checks the range before the value is narrowed to int.
        if (!j.is_number_integer()) fault(path, std::string("expected a whole number, got ") + j.type_name());
        double v = number(j, path, lo, hi);
        return int(v);
    }
    std::string text(const json& j, const std::string& path) const {
        if (!j.is_string()) fault(path, std::string("expected a string, got ") + j.type_name());
        return j.get<std::string>();
    }
    bool boolean(const json& j, const std::string& path) const {
        if (!j.is_boolean()) fault(path, std::string("expected true or false, got ") + j.type_name());
        return j.get<bool>();
    }
    // The length must match exactly, and each element is read with its index in the path, so a bad
    // third value is reported as "position[2]".
    std::vector<double> numbers(const json& j, const std::string& path, size_t count, double lo = -1e9,
                                double hi = 1e9) const {
        if (!j.is_array() || j.size() != count)
            fault(path, "expected an array of " + std::to_string(count) + " numbers, got " +
                            (j.is_array() ? "an array of " + std::to_string(j.size())
                                          : std::string(j.type_name())));
        std::vector<double> v;
        for (size_t i = 0; i < count; ++i)
            v.push_back(number(j[i], path + "[" + std::to_string(i) + "]", lo, hi));
        return v;
    }
    z3d_vec3 vec3(const json& j, const std::string& path) const {
        auto v = numbers(j, path, 3);
        return {float(v[0]), float(v[1]), float(v[2])};
    }
    // Returns the same reference it was given, so the result lives only as long as the parsed
    // document.
    const json& array(const json& j, const std::string& path) const {
        if (!j.is_array()) fault(path, std::string("expected an array, got ") + j.type_name());
        return j;
    }
    // Uses the stream's default of six significant digits, so 0.5 prints as "0.5" and 1e9 as
    // "1e+09". Besides the messages, material() builds its texture key with it.
    static std::string fmt(double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }

    // ---- Materials ----

    void material(const std::string& name, const json& j, const std::string& path) {
        // compile() runs this for every material before the first node, since node() looks names
        // up in the map filled at the end.
        keys(j, path, {"color", "ambient", "texture", "alpha"});
        z3d_material m;
        if (j.contains("color")) {
            auto c = numbers(j["color"], path + ".color", 3, 0, 1);
            // "color" sets both colours; "ambient" is read afterwards so that it can replace the
            // ambient one alone.
            for (int i = 0; i < 3; ++i) m.diffuse[i] = m.ambient[i] = float(c[size_t(i)]);
        }
        if (j.contains("ambient")) {
            auto c = numbers(j["ambient"], path + ".ambient", 3, 0, 1);
            for (int i = 0; i < 3; ++i) m.ambient[i] = float(c[size_t(i)]);
        }
        double alpha = j.contains("alpha") ? number(j["alpha"], path + ".alpha", 0, 1) : 1;
        // Alpha is carried by the texture's alpha channel, so a translucent material without a
        // picture still needs one made for it. An opaque material without a texture skips all
        // this.
        if (j.contains("texture") || alpha < 1) {
            std::string file = j.contains("texture") ? text(j["texture"], path + ".texture") : "";
            // Materials with the same file text and alpha share one written texture, for example
            // under "wood.png#0.5". Without a file the key is just "#0.5", so plain translucent
            // materials share as well, under the name of whichever came first.
            std::string key = file + "#" + fmt(alpha);
            auto written = textures.find(key);
            if (written != textures.end()) {
                m.texture = written->second;
            } else {
                z3d_picture p;
                std::string stem;
                if (file.empty()) {
                    // A 4 × 4 white picture: 16 pixels of four bytes make the 64 values. Its alpha
                    // is lowered further down like that of a loaded one.
                    p.width = p.height = 4;
                    p.rgba.assign(64, 255);
                    stem = std::filesystem::path(options.output).stem().string() + "-" + name;
                } else {
                    // baseDir is joined as plain text, so it must be empty or end in a slash, as
                    // z3d_compileFile() arranges.
                    std::string full = std::filesystem::path(file).is_absolute() ? file : baseDir + file;
                    try {
                        dzn_picture d = dzn_readPicture(full);
                        p.width = d.width, p.height = d.height, p.rgba = std::move(d.rgba);
                    } catch (const dzn_error& e) {
                        // Rethrown through fault() so that a picture error names the material in
                        // the source as well.
                        fault(path + ".texture", e.what());
                    }
                    stem = std::filesystem::path(file).stem().string();
                }
                // Reduces the name to letters, digits, "-" and "_": "oak wood" becomes "oak_wood".
                // The cast matters because isalnum is undefined for negative char values.
                for (char& c : stem)
                    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
                if (alpha < 1) {
                    // The alpha goes into the name as a percentage, so 0.5 adds "-a50" and stays
                    // apart from the opaque version of the same picture.
                    stem += "-a" + std::to_string(int(std::lround(alpha * 100)));
                    // Every fourth byte is alpha. It is scaled rather than replaced, so
                    // transparency already in the picture survives: 200 at alpha 0.5 becomes 100.
                    for (size_t i = 3; i < p.rgba.size(); i += 4)
                        p.rgba[i] = uint8_t(std::lround(p.rgba[i] * alpha));
                }
                scene.textureFiles.push_back(z3d_encodeTexture(p, stem));
                // The material takes the name from the encoded texture, not the stem, so both
                // always agree.
                m.texture = scene.textureFiles.back().name;
                textures[key] = m.texture;
            }
        }
        scene.materials.push_back(m);
        // blend follows the "alpha" value only; a picture with transparent pixels of its own does
        // not set it, and such a mesh needs the "blended" kind.
        materials[name] = {int(scene.materials.size() - 1), alpha < 1};
    }

    // ---- Keys ----

    void keyCommon(const json& j, const std::string& path, z3d_key& k) {
        // at() throws a JSON exception when "frame" is missing, so track() tests for it first. The
        // upper limit is 108000 frames, the same as for "length".
        k.time = integer(j.at("frame"), path + ".frame", 0, 30 * 60 * 60);
        lastFrame = std::max(lastFrame, k.time);
        // The optional settings are written only when present; otherwise the defaults of z3d_key
        // stand.
        if (j.contains("tension")) k.tension = float(number(j["tension"], path + ".tension", -1, 1));
        if (j.contains("continuity"))
            k.continuity = float(number(j["continuity"], path + ".continuity", -1, 1));
        if (j.contains("bias")) k.bias = float(number(j["bias"], path + ".bias", -1, 1));
        if (j.contains("easeStart")) k.easeStart = float(number(j["easeStart"], path + ".easeStart", 0, 1));
        if (j.contains("easeEnd")) k.easeEnd = float(number(j["easeEnd"], path + ".easeEnd", 0, 1));
    }

    // kind: 'v' vector, 's' scale (number or vector), 'f' float in degrees or plain, 'r' rotation.
    z3d_track track(const json& j, const std::string& path, char kind, double scale = 1) {
        // The four slots of a key's value depend on the kind: 'f' fills slot 0, 'v' and 's' fill
        // slots 1 to 3, and 'r' fills all four through rotation(). The scale factor applies to 'f'
        // alone.
        z3d_track t;
        array(j, path);
        if (j.empty()) fault(path, "needs at least one key");
        for (size_t i = 0; i < j.size(); ++i) {
            std::string at = path + "[" + std::to_string(i) + "]";
            const json& k = j[i];
            if (kind == 'r')
                keys(k, at,
                     {"frame", "axis", "angle", "quat", "tension", "continuity", "bias", "easeStart",
                      "easeEnd"});
            else
                keys(k, at, {"frame", "value", "tension", "continuity", "bias", "easeStart", "easeEnd"});
            if (!k.contains("frame")) fault(at, "needs \"frame\"");
            z3d_key key;
            keyCommon(k, at, key);
            // Frames must rise strictly, so two keys on the same frame are refused too.
            if (i && key.time <= t.keys.back().time)
                fault(at + ".frame", "frames must increase (" + std::to_string(key.time) + " after " +
                                         std::to_string(t.keys.back().time) + ")");
            if (kind == 'r') {
                rotation(k, at, key.value);
            } else {
                if (!k.contains("value")) fault(at, "needs \"value\"");
                if (kind == 'f') {
                    // The factor is applied after the range check, so limits and messages speak in
                    // the source's units.
                    key.value[0] = float(number(k["value"], at + ".value") * scale);
                } else if (kind == 's' && k["value"].is_number()) {
                    key.value[1] = key.value[2] = key.value[3] = float(number(k["value"], at + ".value"));
                } else {
                    z3d_vec3 v = vec3(k["value"], at + ".value");
                    key.value[1] = v.x, key.value[2] = v.y, key.value[3] = v.z;
                }
            }
            t.keys.push_back(key);
        }
        if (kind == 'r') {
            // A track with a single key has nothing to turn between and may sit at any frame.
            if (t.keys.size() > 1 && t.keys[0].time != 0)
                fault(path + "[0].frame", "rotation keys must start at frame 0 (before its first key the "
                                          "engine shows the last one)");
            // Same rotation, nearer sign: the engine turns the shorter way between keys.
            for (size_t i = 1; i < t.keys.size(); ++i) {
                // Works forward through the track, so each key is compared with a predecessor
                // whose sign is already settled.
                float* a = t.keys[i - 1].value;
                float* b = t.keys[i].value;
                double d =
                    double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2] + double(a[3]) * b[3];
                // A quaternion and its negative are the same turn. Keys 270 degrees apart give cos
                // 135° ≈ -0.707; flipped, that is 0.707, a turn of 90 degrees the other way.
                if (d < 0) {
                    for (int c = 0; c < 4; ++c) b[c] = -b[c];
                    d = -d;
                }
                // For unit quaternions d is the cosine of half the angle between them, so a value
                // near zero means a half turn, where neither way is shorter and the direction
                // would be arbitrary.
                if (d < 1e-6)
                    fault(path + "[" + std::to_string(i) + "]",
                          "turns 180 degrees or more from the key before; the engine takes the shorter way: "
                          "add a key between");
            }
        }
        return t;
    }

    // {"axis": [x, y, z], "angle": degrees} or {"quat": [w, x, y, z]} → engine quaternion.
    void rotation(const json& j, const std::string& path, float* out) {
        if (j.contains("quat")) {
            if (j.contains("axis") || j.contains("angle"))
                fault(path, "give either \"quat\" or \"axis\" and \"angle\"");
            auto q = numbers(j["quat"], path + ".quat", 4);
            // Any non-zero length is accepted and scaled to 1: [2, 0, 0, 0] becomes [1, 0, 0, 0].
            // A zero quaternion has no direction and would divide by zero.
            double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (l == 0) fault(path + ".quat", "is zero");
            out[0] = float(q[0] / l);
            for (int i = 1; i < 4; ++i)
                out[i] = float(-q[size_t(i)] / l); // the engine stores the inverse turn
            return;
        }
        if (!j.contains("axis") || !j.contains("angle"))
            fault(path, "needs \"axis\" and \"angle\" (or \"quat\")");
        auto a = numbers(j["axis"], path + ".axis", 3);
        // A zero axis names no direction to turn about; any other length is passed on as given.
        if (a[0] == 0 && a[1] == 0 && a[2] == 0) fault(path + ".axis", "is zero");
        float axis[3] = {float(a[0]), float(a[1]), float(a[2])};
        z3d_axisAngle(axis, float(number(j["angle"], path + ".angle") * DEGREES), out);
    }

    // ---- Nodes ----

    z3d_mesh mesh(const json& j, const std::string& path) {
        keys(j, path, {"box", "plane", "sphere", "segments", "rings", "extrude", "depth"});
        // Each contains() counts as 0 or 1, so the sum tells none from several. Once it is exactly
        // 1, the code after the sphere case can take "extrude" for granted.
        int kinds =
            int(j.contains("box")) + j.contains("plane") + j.contains("sphere") + j.contains("extrude");
        if (kinds != 1) fault(path, "give exactly one of \"box\", \"plane\", \"sphere\", \"extrude\"");
        auto onlyWith = [&](const char* key, const char* owner) {
            if (j.contains(key) && !j.contains(owner))
                fault(path + "." + key, std::string("belongs to \"") + owner + "\"");
        };
        // Without this a stray "depth" on a box, say, would be ignored without a word.
        onlyWith("segments", "sphere"), onlyWith("rings", "sphere"), onlyWith("depth", "extrude");
        if (j.contains("box")) {
            // The positive minimum rules out zero sizes, which would give faces without area, and
            // negative ones, which would turn the mesh inside out.
            auto s = numbers(j["box"], path + ".box", 3, 1e-6, 1e6);
            return shape_box(float(s[0]), float(s[1]), float(s[2]));
        }
        if (j.contains("plane")) {
            auto s = numbers(j["plane"], path + ".plane", 2, 1e-6, 1e6);
            return shape_plane(float(s[0]), float(s[1]));
        }
        if (j.contains("sphere")) {
            double r = number(j["sphere"], path + ".sphere", 1e-6, 1e6);
            // The upper limits keep the grid in bounds: 220 segments and 220 rings make 221 × 221
            // = 48841 vertices, under the 50000 that compile() reports as the most.
            int segments = j.contains("segments") ? integer(j["segments"], path + ".segments", 3, 220) : 24;
            int rings = j.contains("rings") ? integer(j["rings"], path + ".rings", 2, 220) : 12;
            return shape_sphere(float(r), segments, rings);
        }
        const json& outline = array(j["extrude"], path + ".extrude");
        std::vector<std::array<float, 2>> points;
        for (size_t i = 0; i < outline.size(); ++i) {
            auto p = numbers(outline[i], path + ".extrude[" + std::to_string(i) + "]", 2);
            points.push_back({float(p[0]), float(p[1])});
        }
        // With 500 points the two caps take 1000 vertices and the walls at most 2000.
        if (points.size() < 3 || points.size() > 500) fault(path + ".extrude", "needs 3 to 500 points");
        double depth = j.contains("depth") ? number(j["depth"], path + ".depth", 1e-6, 1e6) : 1;
        z3d_mesh m;
        if (!shape_extrude(points, float(depth), m))
            fault(path + ".extrude", "the outline must not cross itself or fold back");
        return m;
    }

    // Appends one node and then its children depth first, so a parent's index is always lower than
    // its children's. The parent is passed as an index because scene.nodes grows during the
    // recursion, which would leave a reference dangling.
    void node(const json& j, const std::string& path, int parent, int level) {
        if (level >= Z3D_MAX_DEPTH)
            fault(path, "nested deeper than the engine's " + std::to_string(Z3D_MAX_DEPTH) + " levels");
        keys(j, path,
             {"name", "mesh", "material", "kind", "hidden", "position", "rotation", "scale", "pivot", "keys",
              "children"});
        z3d_node n;
        if (j.contains("name")) n.name = text(j["name"], path + ".name");
        // The source says hidden, the scene stores enabled, hence the negation.
        if (j.contains("hidden")) n.enabled = !boolean(j["hidden"], path + ".hidden");
        if (j.contains("position")) n.position = vec3(j["position"], path + ".position");
        if (j.contains("pivot")) n.pivot = vec3(j["pivot"], path + ".pivot");
        if (j.contains("scale")) {
            if (j["scale"].is_number()) {
                float s = float(number(j["scale"], path + ".scale"));
                n.scale = {s, s, s};
            } else {
                n.scale = vec3(j["scale"], path + ".scale");
            }
        }
        if (j.contains("rotation")) {
            keys(j["rotation"], path + ".rotation", {"axis", "angle", "quat"});
            rotation(j["rotation"], path + ".rotation", n.rotation);
        }
        if (j.contains("keys")) {
            const json& k = j["keys"];
            keys(k, path + ".keys", {"position", "rotation", "scale"});
            // Node tracks sit in fixed slots: 0 position, 1 rotation, 2 scale. Cameras use a
            // different order.
            if (k.contains("position")) n.tracks[0] = track(k["position"], path + ".keys.position", 'v');
            if (k.contains("rotation")) n.tracks[1] = track(k["rotation"], path + ".keys.rotation", 'r');
            if (k.contains("scale")) n.tracks[2] = track(k["scale"], path + ".keys.scale", 's');
        }
        if (j.contains("kind")) {
            // A single string is wrapped into a list of one so that both forms share the loop; the
            // path gets an index only when the source really had an array.
            json list = j["kind"].is_array() ? j["kind"] : json::array({j["kind"]});
            for (size_t i = 0; i < list.size(); ++i) {
                std::string at = path + ".kind" + (j["kind"].is_array() ? "[" + std::to_string(i) + "]" : "");
                std::string kind = text(list[i], at);
                if (kind == "blended")
                    n.flags |= NODE_BLEND;
                else if (kind == "wireframe")
                    n.flags |= NODE_WIRE;
                else if (kind == "flat")
                    n.flags |= NODE_FLAT;
                else
                    fault(at, "unknown kind \"" + kind + "\" (blended, wireframe, flat)");
            }
        }
        if (j.contains("mesh")) {
            z3d_mesh m = mesh(j["mesh"], path + ".mesh");
            std::string material = j.contains("material") ? text(j["material"], path + ".material") : "";
            // A missing name and an empty one are treated alike and get the shared default.
            if (material.empty()) {
                m.material = defaultMaterial();
            } else {
                auto found = materials.find(material);
                if (found == materials.end())
                    fault(path + ".material", "no material is named \"" + material + "\"");
                m.material = found->second.index;
                // Adds to the kinds given in the source, so a translucent material blends even
                // when "kind" does not ask for it.
                if (found->second.blend) n.flags |= NODE_BLEND;
            }
            // Every node gets a mesh of its own, even when two describe the same shape; compile()
            // relies on this when it counts meshes as drawn nodes.
            scene.meshes.push_back(std::move(m));
            n.type = NODE_MESH;
            n.mesh = int(scene.meshes.size() - 1);
        } else {
            // These settings would have no effect without a mesh, so they are refused instead of
            // dropped.
            if (j.contains("material")) fault(path + ".material", "a node without a mesh has no material");
            if (j.contains("kind")) fault(path + ".kind", "a node without a mesh is not drawn");
        }
        scene.nodes.push_back(n);
        int at = int(scene.nodes.size() - 1);
        // The node is linked to its parent before its own children are read, and siblings keep the
        // order of the source.
        scene.nodes[size_t(parent)].children.push_back(at);
        if (j.contains("children")) {
            const json& c = array(j["children"], path + ".children");
            for (size_t i = 0; i < c.size(); ++i)
                node(c[i], path + ".children[" + std::to_string(i) + "]", at, level + 1);
        }
    }

    // Added the first time a mesh without a material needs it, and reused after that. It is stored
    // under the empty name, which compile() refuses for materials in the source, so the two cannot
    // clash.
    int defaultMaterial() {
        auto found = materials.find("");
        if (found != materials.end()) return found->second.index;
        scene.materials.push_back(z3d_material{});
        materials[""] = {int(scene.materials.size() - 1), false};
        return materials[""].index;
    }

    // Position and target are required even when keys animate them; fov falls back to 45 degrees
    // and the name to Z3D_CAMERA_NAME.
    void camera(const json& j, const std::string& path) {
        keys(j, path, {"name", "position", "target", "fov", "roll", "keys"});
        z3d_camera c;
        c.name = j.contains("name") ? text(j["name"], path + ".name") : Z3D_CAMERA_NAME;
        if (!j.contains("position") || !j.contains("target"))
            fault(path, "needs \"position\" and \"target\"");
        c.position = vec3(j["position"], path + ".position");
        c.target = vec3(j["target"], path + ".target");
        // Equal points leave no viewing direction. They are compared as floats, after narrowing,
        // so values that differ only beyond float precision count as equal.
        if (c.position.x == c.target.x && c.position.y == c.target.y && c.position.z == c.target.z)
            fault(path + ".target", "is where the camera stands");
        // The scene stores the angle divided by Z3D_FOV_DEGREES; the fov track below uses the same
        // factor, so keys and the fixed value share one unit.
        c.fov = float((j.contains("fov") ? number(j["fov"], path + ".fov", 1, 170) : 45) / Z3D_FOV_DEGREES);
        if (j.contains("roll")) c.roll = float(number(j["roll"], path + ".roll") * DEGREES);
        if (j.contains("keys")) {
            const json& k = j["keys"];
            keys(k, path + ".keys", {"position", "target", "fov", "roll"});
            if (k.contains("position")) c.tracks[0] = track(k["position"], path + ".keys.position", 'v');
            if (k.contains("target")) c.tracks[1] = track(k["target"], path + ".keys.target", 'v');
            if (k.contains("fov")) {
                c.tracks[2] = track(k["fov"], path + ".keys.fov", 'f', 1 / Z3D_FOV_DEGREES);
                // track() knows no limits for 'f' keys beyond the general ones, so the 1 to 170
                // degrees of the fixed fov are enforced here, with the stored value turned back
                // into degrees.
                for (const z3d_key& key : c.tracks[2].keys)
                    if (!(key.value[0] * Z3D_FOV_DEGREES >= 1 && key.value[0] * Z3D_FOV_DEGREES <= 170))
                        fault(path + ".keys.fov", "a field of view must lie in 1 … 170 degrees");
            }
            if (k.contains("roll")) c.tracks[3] = track(k["roll"], path + ".keys.roll", 'f', DEGREES);
        }
        scene.cameras.push_back(c);
    }

    // The order matters: the root takes index 0, materials come before the nodes that name them,
    // and the length is worked out after nodes and cameras have raised lastFrame.
    void compile(const json& top) {
        keys(top, "scene", {"length", "materials", "nodes", "cameras", "lights"});
        scene.nodes.push_back(z3d_node{}); // root
        if (top.contains("materials")) {
            const json& m = top["materials"];
            if (!m.is_object())
                fault("materials",
                      std::string("expected an object of named materials, got ") + m.type_name());
            // nlohmann::json keeps object members sorted by key, so material indices follow the
            // names, not the order in the file.
            for (const auto& [name, value] : m.items()) {
                if (name.empty()) fault("materials", "a material needs a name");
                material(name, value, "materials." + name);
            }
        }
        if (!top.contains("nodes")) fault("scene", "needs \"nodes\"");
        const json& nodes = array(top["nodes"], "nodes");
        // Top-level nodes hang under the root, index 0, and start at level 1, so the root itself
        // counts towards the depth limit.
        for (size_t i = 0; i < nodes.size(); ++i) node(nodes[i], "nodes[" + std::to_string(i) + "]", 0, 1);
        if (!top.contains("cameras")) fault("scene", "needs \"cameras\" (one named \"" Z3D_CAMERA_NAME "\")");
        const json& cameras = array(top["cameras"], "cameras");
        for (size_t i = 0; i < cameras.size(); ++i) camera(cameras[i], "cameras[" + std::to_string(i) + "]");
        if (top.contains("lights")) {
            const json& lights = array(top["lights"], "lights");
            if (lights.size() > Z3D_MAX_LIGHTS) fault("lights", "the renderer places at most 8 lights");
            for (size_t i = 0; i < lights.size(); ++i) {
                std::string at = "lights[" + std::to_string(i) + "]";
                keys(lights[i], at, {"position"});
                if (!lights[i].contains("position")) fault(at, "needs \"position\"");
                scene.lights.push_back(vec3(lights[i]["position"], at + ".position"));
            }
        }
        // Without "length" the scene ends at its last key; a scene without keys still gets one
        // frame. A given length is taken as it stands, even when keys lie beyond it.
        int frames = top.contains("length") ? integer(top["length"], "length", 1, 30 * 60 * 60)
                                            : std::max(1, lastFrame);
        scene.length = frames * Z3D_TICKS_PER_FRAME;
        // One mesh per drawn node, so the size of the mesh list is the number of nodes to draw.
        size_t meshNodes = scene.meshes.size();
        if (meshNodes > Z3D_MAX_DRAWN)
            fault("nodes", std::to_string(meshNodes) + " meshes; the engine draws at most 1000 per scene");
        for (size_t i = 0; i < scene.meshes.size(); ++i)
            if (scene.meshes[i].verts.size() > Z3D_MAX_VERTS)
                fault("nodes", "a mesh has " + std::to_string(scene.meshes[i].verts.size()) +
                                   " vertices; the engine takes at most 50000");
        z3d_placeSortPoints(scene);
    }
};

} // namespace

// baseDir is where relative texture paths start, and sourceName only labels error messages. Parse
// errors are turned into z3d_error here, the type that fault() throws for everything found later.
z3d_scene z3d_fromSource(const std::string& text, const std::string& baseDir, const std::string& sourceName,
                         const z3d_buildOptions& options) {
    json top;
    try {
        top = json::parse(text, nullptr, true, true);
    } catch (const json::exception& e) {
        throw z3d_error(sourceName + ": not valid JSON: " + e.what());
    }
    // Aggregate initialisation goes by position, so these values must follow the order of the
    // members in sourcet.
    sourcet s{sourceName, baseDir, options, {}, {}, {}, 0};
    s.compile(top);
    // A member of a local is not moved implicitly on return; without std::move the whole scene
    // would be copied.
    return std::move(s.scene);
}

// The extension alone picks the reader, in either case of letters: ".GLB" goes to the glTF
// importer, and whatever is neither .gltf nor .glb is read as JSON source.
z3d_scene z3d_compileFile(const std::string& path, const z3d_buildOptions& options) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".gltf" || ext == ".glb") return z3d_fromGltf(path, options);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw z3d_error(path + ": cannot open");
    std::stringstream text;
    text << in.rdbuf();
    std::string dir = std::filesystem::path(path).parent_path().string();
    // "models/a.json" gives "models/"; a bare file name gives an empty string, so its textures are
    // looked up from the working directory and not from "/".
    return z3d_fromSource(text.str(), dir.empty() ? "" : dir + "/", path, options);
}
