// JSON source → dzn_design: bitmaps encoded, shapes outlined and filled, layers' keyframes turned
// into placement commands per frame (tweens expanded), removes and instance names added.
#include "tools/dzn/dzn.h"

#include "zplash/dznformat.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <sstream>

using json = nlohmann::json;

namespace {

#define DZN_DEPTHS 100

struct sourcet {
    std::string name;
    std::string baseDir;
    std::map<int, std::pair<int, int>> bitmapSize; // id → width, height in pixels
    std::set<int> shapeIds;
    std::map<int, const json*> sprites; // id → its source
    std::vector<std::string> inputs;    // picture files read
};

[[noreturn]] void fault(const std::string& where, const std::string& what) {
    throw dzn_error(where + ": " + what);
}

template <class T> T get(const json& object, const char* key, const std::string& where) {
    try {
        return object.at(key).get<T>();
    } catch (const json::exception&) {
        fault(where, std::string("needs \"") + key + "\" of the right type");
    }
}

template <class T> T getOr(const json& object, const char* key, T fallback, const std::string& where) {
    return object.contains(key) ? get<T>(object, key, where) : fallback;
}

// ---- Bitmaps ----

int encodingFormat(const std::string& name, const std::string& where) {
    if (name == "jpeg") return DZN_JPEG;
    if (name == "jpeg-alpha") return DZN_JPEG_ALPHA;
    if (name == "lossless") return DZN_LOSSLESS;
    if (name == "lossless-alpha") return DZN_LOSSLESS_ALPHA;
    fault(where, "unknown encoding \"" + name + "\" (jpeg, jpeg-alpha, lossless, lossless-alpha)");
}

dzn_bitmap compileBitmap(sourcet& src, const json& j, const std::string& where) {
    dzn_bitmap bitmap;
    bitmap.id = get<int>(j, "id", where);
    std::string file = get<std::string>(j, "file", where);
    std::string path = file.size() && file[0] == '/' ? file : src.baseDir + file;
    dzn_encoding encoding;
    encoding.format = encodingFormat(getOr<std::string>(j, "encoding", "jpeg", where), where);
    encoding.quality = getOr<int>(j, "quality", 90, where);
    std::string layout = getOr<std::string>(j, "layout", "plain", where);
    if (layout == "tables")
        encoding.layout = dzn_jpegLayout::tables;
    else if (layout == "swapped")
        encoding.layout = dzn_jpegLayout::swapped;
    else if (layout != "plain")
        fault(where, "unknown JPEG layout \"" + layout + "\" (plain, tables, swapped)");
    std::string pixels = getOr<std::string>(j, "pixels", "argb32", where);
    if (pixels == "mapped")
        encoding.pixels = dzn_pixels::mapped;
    else if (pixels == "rgb16")
        encoding.pixels = dzn_pixels::rgb16;
    else if (pixels != "argb32")
        fault(where, "unknown pixel format \"" + pixels + "\" (mapped, rgb16, argb32)");
    if (encoding.quality < 1 || encoding.quality > 100) fault(where, "quality must lie in 1..100");
    src.inputs.push_back(path);
    try {
        dzn_picture picture = dzn_readPicture(path);
        bitmap.format = encoding.format;
        bitmap.payload = dzn_encodeBitmap(picture, encoding);
        src.bitmapSize[bitmap.id] = {picture.width, picture.height};
    } catch (const dzn_error& error) {
        fault(where, error.what());
    }
    return bitmap;
}

// ---- Shapes ----

dzn_matrix numbers6(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 6) fault(where, "a matrix is six numbers [m0, m1, m2, m3, m4, m5]");
    dzn_matrix m;
    for (int i = 0; i < 6; ++i) {
        if (!j[i].is_number()) fault(where, "a matrix is six numbers");
        m.m[i] = j[i].get<float>();
    }
    return m;
}

dzn_shape compileShape(sourcet& src, const json& j, const std::string& where) {
    dzn_shape shape;
    shape.id = get<int>(j, "id", where);
    shape.bitmap = getOr<int>(j, "bitmap", 0, where);
    if (j.contains("rect")) {
        auto r = get<std::vector<float>>(j, "rect", where);
        if (r.size() != 4) fault(where, "\"rect\" is [x0, y0, x1, y1]");
        shape.points = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    } else {
        auto points = get<std::vector<std::vector<float>>>(j, "points", where);
        for (const auto& p : points) {
            if (p.size() != 2) fault(where, "a point is [x, y]");
            shape.points.emplace_back(p[0], p[1]);
        }
        if (shape.points.empty()) fault(where, "\"points\" is empty");
    }
    if (shape.points.front() != shape.points.back()) shape.points.push_back(shape.points.front());

    const json fill = j.value("fill", json("stretch"));
    if (fill.is_array()) {
        // Given from bitmap pixels to shape units; stored from bitmap units (pixels / 32).
        shape.fill = numbers6(fill, where);
        for (int i = 0; i < 4; ++i) shape.fill.m[i] *= 32;
    } else if (fill == "stretch") {
        std::pair<int, int> pixels{0, 0}; // what the fill spreads: the bitmap, or a placeholder's clip
        if (shape.bitmap) {
            auto size = src.bitmapSize.find(shape.bitmap);
            if (size == src.bitmapSize.end())
                fault(where, "bitmap " + std::to_string(shape.bitmap) + " does not exist");
            pixels = size->second;
        } else if (j.contains("video")) {
            auto v = get<std::vector<int>>(j, "video", where);
            if (v.size() != 2 || v[0] < 1 || v[1] < 1) fault(where, "\"video\" is [width, height] in pixels");
            pixels = {v[0], v[1]};
        }
        if (pixels.first) {
            float x0 = shape.points[0].first, y0 = shape.points[0].second, x1 = x0, y1 = y0;
            for (auto [x, y] : shape.points) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
            shape.fill.m[0] = 32 * (x1 - x0) / float(pixels.first);
            shape.fill.m[3] = 32 * (y1 - y0) / float(pixels.second);
            shape.fill.m[4] = x0;
            shape.fill.m[5] = y0;
        }
    } else {
        fault(where, "\"fill\" is \"stretch\" or six numbers");
    }
    if (shape.bitmap && !src.bitmapSize.count(shape.bitmap))
        fault(where, "bitmap " + std::to_string(shape.bitmap) + " does not exist");
    return shape;
}

// ---- Layers and keys ----

struct keyt {
    int frame = 0;
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotate = 0; // rotate: degrees, clockwise on screen
    dzn_matrix matrix;
    dzn_color color;
    bool tween = false;
    std::string ease = "linear";
};

double ease(const std::string& kind, double t) {
    if (kind == "in") return t * t;
    if (kind == "out") return 1 - (1 - t) * (1 - t);
    if (kind == "inout") return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    return t;
}

dzn_matrix components(const keyt& k) {
    double r = k.rotate * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    dzn_matrix m;
    // + 0.0 turns a -0 (sin 0 negated) into 0, so the stored words read as plain numbers.
    m.m[0] = float(k.scaleX * c + 0.0);
    m.m[1] = float(-k.scaleY * s + 0.0);
    m.m[2] = float(k.scaleX * s + 0.0);
    m.m[3] = float(k.scaleY * c + 0.0);
    m.m[4] = float(k.x);
    m.m[5] = float(k.y);
    return m;
}

keyt blend(const keyt& a, const keyt& b, double t) {
    auto mix = [t](double p, double q) { return p + (q - p) * t; };
    keyt k = a;
    k.x = mix(a.x, b.x), k.y = mix(a.y, b.y), k.rotate = mix(a.rotate, b.rotate);
    k.scaleX = mix(a.scaleX, b.scaleX), k.scaleY = mix(a.scaleY, b.scaleY);
    for (int i = 0; i < 6; ++i) k.matrix.m[i] = float(mix(a.matrix.m[i], b.matrix.m[i]));
    for (int i = 0; i < 4; ++i) {
        k.color.mul[i] = float(mix(a.color.mul[i], b.color.mul[i]));
        k.color.add[i] = int(std::lround(mix(a.color.add[i], b.color.add[i])));
    }
    return k;
}

struct layerPlan {
    bool matrixKeys = false, componentKeys = false, hasColor = false;
};

// Reads one key on top of the previous one: whatever it leaves out, it keeps.
keyt readKey(const json& j, keyt k, layerPlan& plan, const std::string& where) {
    static const char* parts[] = {"x", "y", "scale", "scaleX", "scaleY", "rotate"};
    for (const char* part : parts)
        if (j.contains(part)) plan.componentKeys = true;
    k.x = getOr<double>(j, "x", k.x, where);
    k.y = getOr<double>(j, "y", k.y, where);
    if (j.contains("scale")) k.scaleX = k.scaleY = get<double>(j, "scale", where);
    k.scaleX = getOr<double>(j, "scaleX", k.scaleX, where);
    k.scaleY = getOr<double>(j, "scaleY", k.scaleY, where);
    k.rotate = getOr<double>(j, "rotate", k.rotate, where);
    if (j.contains("matrix")) {
        k.matrix = numbers6(j["matrix"], where);
        plan.matrixKeys = true;
    }
    if (plan.matrixKeys && plan.componentKeys)
        fault(where, "a layer uses either \"matrix\" or x/y/scale/rotate");
    if (j.contains("color")) {
        const json& c = j["color"];
        if (c.contains("mul")) {
            auto mul = get<std::vector<float>>(c, "mul", where);
            if (mul.size() != 4) fault(where, "\"mul\" is [red, green, blue, alpha]");
            std::copy(mul.begin(), mul.end(), k.color.mul);
        }
        if (c.contains("add")) {
            auto add = get<std::vector<int>>(c, "add", where);
            if (add.size() != 4) fault(where, "\"add\" is [red, green, blue, alpha] in 1/255 units");
            std::copy(add.begin(), add.end(), k.color.add);
        }
        plan.hasColor = true;
    }
    if (j.contains("alpha")) {
        k.color.mul[3] = get<float>(j, "alpha", where);
        plan.hasColor = true;
    }
    k.tween = getOr<bool>(j, "tween", false, where);
    k.ease = getOr<std::string>(j, "ease", "linear", where);
    if (k.ease != "linear" && k.ease != "in" && k.ease != "out" && k.ease != "inout")
        fault(where, "\"ease\" is linear, in, out or inout");
    if (j.contains("ease")) k.tween = getOr<bool>(j, "tween", true, where);
    return k;
}

void compileLayer(const sourcet& src, const json& j, dzn_movie& movie,
                  std::vector<std::vector<dzn_command>>& removes, const std::string& where) {
    int frames = int(movie.frames.size());
    int depth = get<int>(j, "depth", where);
    if (depth < 0 || depth >= DZN_DEPTHS) fault(where, "depth must lie in 0..99");
    bool sprite = j.contains("sprite");
    if (sprite == j.contains("shape")) fault(where, "a layer shows either a \"shape\" or a \"sprite\"");
    int id = get<int>(j, sprite ? "sprite" : "shape", where);
    if (sprite ? !src.sprites.count(id) : !src.shapeIds.count(id))
        fault(where, std::string(sprite ? "sprite " : "shape ") + std::to_string(id) + " does not exist");
    std::optional<std::string> name;
    if (j.contains("name")) {
        if (!sprite) fault(where, "only sprites have instance names");
        name = get<std::string>(j, "name", where);
    }

    layerPlan plan;
    std::vector<keyt> keys;
    const json keyList = j.value("keys", json::array({json::object()}));
    if (!keyList.is_array() || keyList.empty()) fault(where, "\"keys\" is a non-empty list");
    keyt previous;
    for (size_t i = 0; i < keyList.size(); ++i) {
        std::string at = where + " key " + std::to_string(i);
        keyt k = readKey(keyList[i], previous, plan, at);
        k.frame = i == 0 ? getOr<int>(keyList[i], "frame", 0, at) : get<int>(keyList[i], "frame", at);
        if (k.frame < 0 || k.frame >= frames)
            fault(at, "frame " + std::to_string(k.frame) + " outside the timeline");
        if (i > 0 && k.frame <= previous.frame) fault(at, "key frames must increase");
        keys.push_back(previous = k);
    }

    int until = frames;
    if (j.contains("until")) {
        until = get<int>(j, "until", where);
        if (until <= keys.back().frame || until >= frames)
            fault(where, "\"until\" must come after the last key and inside the timeline");
        dzn_command c;
        c.kind = DZN_CMD_REMOVE;
        c.depth = depth;
        removes[until].push_back(c);
    }
    // The player refreshes a layer only from commands of the frame it shows, and a sprite's children
    // take the sprite's matrix only when they are placed: so a layer is placed again on every frame
    // it is present, held or tweened, always with a matrix (a fresh layer's matrix is empty).
    size_t segment = 0;
    for (int frame = keys[0].frame; frame < until; ++frame) {
        while (segment + 1 < keys.size() && keys[segment + 1].frame <= frame) ++segment;
        const keyt& k = keys[segment];
        keyt now = k;
        if (k.tween && segment + 1 < keys.size())
            now = blend(k, keys[segment + 1],
                        ease(k.ease, double(frame - k.frame) / (keys[segment + 1].frame - k.frame)));
        dzn_command c;
        c.kind = sprite ? DZN_CMD_SPRITE : DZN_CMD_SHAPE;
        c.depth = depth;
        bool first = frame == keys[0].frame;
        c.id = sprite && !first ? -1 : id; // later placements move the instance already there
        if (first) c.name = name;
        c.matrix = plan.matrixKeys ? now.matrix : components(now);
        if (plan.hasColor) c.color = now.color;
        movie.frames[frame].push_back(c);
    }
}

dzn_movie compileMovie(const sourcet& src, const json& j, int id, const std::string& where) {
    dzn_movie movie;
    movie.id = id;
    int frames = get<int>(j, "frames", where);
    if (frames < 1) fault(where, "a timeline has at least one frame");
    movie.frames.resize(frames);
    std::vector<std::vector<dzn_command>> removes(frames);
    const json layers = j.value("layers", json::array());
    for (size_t i = 0; i < layers.size(); ++i)
        compileLayer(src, layers[i], movie, removes, where + " layer " + std::to_string(i));
    // Removes go first, so that a depth can be emptied and filled again in one frame.
    for (int f = 0; f < frames; ++f)
        movie.frames[f].insert(movie.frames[f].begin(), removes[f].begin(), removes[f].end());
    return movie;
}

// Sprites are drawn by recursion: none may contain itself.
void checkCycles(const dzn_design& design, const std::string& where) {
    std::map<int, const dzn_movie*> byId;
    for (size_t i = 1; i < design.movies.size(); ++i) byId[design.movies[i].id] = &design.movies[i];
    std::map<int, int> state; // 1 being visited, 2 done
    std::function<void(const dzn_movie&)> visit = [&](const dzn_movie& m) {
        state[m.id] = 1;
        for (const auto& frame : m.frames)
            for (const auto& c : frame) {
                if (c.kind != DZN_CMD_SPRITE || c.id == -1) continue;
                if (state[c.id] == 1) fault(where, "sprite " + std::to_string(c.id) + " contains itself");
                if (!state[c.id]) visit(*byId[c.id]);
            }
        state[m.id] = 2;
    };
    for (size_t i = 1; i < design.movies.size(); ++i)
        if (!state[design.movies[i].id]) visit(design.movies[i]);
}

// A placeholder's timeline must place its shape first: the player looks for it there.
void checkPlaceholders(const dzn_design& design, const std::string& where) {
    for (const auto& movie : design.movies)
        for (const auto& frame : movie.frames)
            for (const auto& c : frame) {
                if (!c.name || (c.name->rfind("video(", 0) && c.name->rfind("scene(", 0))) continue;
                for (const auto& m : design.movies)
                    if (m.id == c.id && (m.frames[0].empty() || m.frames[0][0].kind != DZN_CMD_SHAPE))
                        fault(where, "placeholder \"" + *c.name +
                                         "\" needs a sprite whose frame 0 places a shape first");
            }
}

} // namespace

dzn_design dzn_compile(const std::string& text, const std::string& baseDir, const std::string& sourceName) {
    json j;
    try {
        j = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& error) {
        fault(sourceName, error.what());
    }
    if (!j.is_object()) fault(sourceName, "the source is one JSON object");
    sourcet src{sourceName, baseDir.empty() || baseDir.back() == '/' ? baseDir : baseDir + "/", {}, {}, {},
                {}};
    dzn_design design;

    for (const json& b : j.value("bitmaps", json::array())) {
        std::string where = sourceName + ": bitmap " + std::to_string(design.bitmaps.size());
        design.bitmaps.push_back(compileBitmap(src, b, where));
        if (std::count_if(design.bitmaps.begin(), design.bitmaps.end(),
                          [&](const dzn_bitmap& o) { return o.id == design.bitmaps.back().id; }) > 1)
            fault(where, "bitmap id " + std::to_string(design.bitmaps.back().id) + " is used twice");
    }
    std::set<int> ids; // shapes and sprites share one id space
    auto claim = [&](int id, const std::string& where) {
        if (id == -1) fault(where, "id -1 is reserved");
        if (!ids.insert(id).second) fault(where, "id " + std::to_string(id) + " is used twice");
    };
    for (const json& s : j.value("shapes", json::array())) {
        std::string where = sourceName + ": shape " + std::to_string(design.shapes.size());
        design.shapes.push_back(compileShape(src, s, where));
        claim(design.shapes.back().id, where);
        src.shapeIds.insert(design.shapes.back().id);
    }
    const json sprites = j.value("sprites", json::array());
    for (const json& s : sprites) {
        std::string where = sourceName + ": sprite " + std::to_string(src.sprites.size());
        int id = get<int>(s, "id", where);
        claim(id, where);
        src.sprites[id] = &s;
    }
    if (!j.contains("main")) fault(sourceName, "needs a \"main\" timeline");
    design.movies.push_back(compileMovie(src, j["main"], 0, sourceName + ": main"));
    for (const json& s : sprites) {
        int id = s["id"].get<int>();
        design.movies.push_back(compileMovie(src, s, id, sourceName + ": sprite " + std::to_string(id)));
    }
    checkCycles(design, sourceName);
    checkPlaceholders(design, sourceName);
    design.inputs = src.inputs;
    return design;
}

dzn_design dzn_compileFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw dzn_error(path + ": cannot open");
    std::stringstream text;
    text << in.rdbuf();
    size_t slash = path.rfind('/');
    return dzn_compile(text.str(), slash == std::string::npos ? "" : path.substr(0, slash + 1), path);
}
