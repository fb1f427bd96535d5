// JSON source → dzn_design: bitmaps encoded, shapes outlined and filled, layers' keyframes turned
// into placement commands per frame (tweens expanded), removes and instance names added.
#include "tools/dzn/dzn.h"

#include "zplash/dznformat.h"

#include "tools/files/files.h"
#include "tools/files/spelling.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>

using json = nlohmann::json;

namespace {

// Compiles a JSON source into a design. dzn_compile parses the text and then works in the order of
// dependence: tempo, bitmaps, shapes, sprite ids, the main timeline, the sprites' timelines, and
// last the checks that need the whole design. sourcet carries what the earlier steps found, such
// as bitmap sizes and known ids, to the later ones, which check references against it. The value
// helpers take a where text that grows with the JSON path, so that fault can name the exact place;
// the first fault ends the compile as a dzn_error.
#define DZN_DEPTHS 100

// State of one compile. The members are filled step by step, so a step may use only what earlier
// steps have put in. options and the sprites pointers refer to the caller's options and the parsed
// JSON, which must both outlive this object and stay in place.
struct sourcet {
    std::string name;
    std::string baseDir;
    const dzn_options* options;
    std::map<int, std::pair<int, int>> bitmapSize; // id → width, height in pixels
    std::set<int> shapeIds;
    std::map<int, const json*> sprites; // id → its source
    std::vector<std::string> inputs;    // picture files read
    std::optional<dzn_tempo> tempo;     // positions "BAR:BEAT" are allowed with one
};

// `where` is "<source>: <JSON path>"; a fault reads "<source>: <path>: <what>".
[[noreturn]] void fault(const std::string& where, const std::string& what) {
    throw dzn_error(where + ": " + what);
}

// The root text ends in ": ", so the first key follows without a dot: "a.json: " gives "a.json:
// main", and that gives "a.json: main.layers". where must not be empty.
std::string child(const std::string& where, const std::string& key) {
    return where.back() == ' ' ? where + key : where + "." + key;
}

std::string item(const std::string& where, size_t index) {
    return where + "[" + std::to_string(index) + "]";
}

// Every key of the object must be one of allowed: a misspelt key would otherwise be ignored silently.
void checkKeys(const json& j, std::initializer_list<const char*> allowed, const std::string& where) {
    // Tested first, so that code after checkKeys can look up keys knowing that it has an object.
    if (!j.is_object()) fault(where, "must be an object {...}, not " + std::string(j.type_name()));
    for (const auto& item : j.items()) {
        const std::string& key = item.key();
        if (std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) continue;
        std::string message = "unknown key '" + key + "'";
        if (const char* best = spelling_nearest(key, allowed, 3)) // suggest only close names
            message += " (did you mean '" + std::string(best) + "'?)";
        fault(where, message);
    }
}

// Returns a pointer into object, or null if the key is absent. A key that is present with the JSON
// value null gives a pointer, and so meets the type checks of the callers.
const json* field(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json& required(const json& object, const char* key, const std::string& where) {
    const json* value = field(object, key);
    if (!value) fault(where, std::string("needs \"") + key + "\"");
    return *value;
}

// A whole number in min … max; 10.5 is refused, not cut to 10.
long long integerValue(const json& v, const std::string& where, long long min, long long max,
                       const char* tooLarge = "") {
    const std::string range = "must lie in " + std::to_string(min) + ".." + std::to_string(max) + ", not ";
    if (!v.is_number()) fault(where, "must be a whole number, not " + std::string(v.type_name()));
    // The range is tested on the double first, because casting a huge value such as 1e30 to long
    // long would be undefined.
    double d = v.get<double>();
    if (v.is_number_float() && d != std::floor(d)) fault(where, "must be a whole number, not " + v.dump());
    if (d < double(min)) fault(where, range + v.dump());
    // The second test looks at unsigned values exactly; a very large one could otherwise turn
    // negative when read as long long.
    if (d > double(max) || (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(max)))
        fault(where, range + v.dump() + tooLarge);
    // Whole numbers are read directly, since a double holds them exactly only up to 2^53. The
    // limits are tested again on this exact value.
    long long value = v.is_number_float() ? static_cast<long long>(d) : v.get<long long>();
    if (value < min || value > max) fault(where, range + v.dump());
    return value;
}

long long integer(const json& object, const char* key, const std::string& where, long long min, long long max,
                  const char* tooLarge = "") {
    return integerValue(required(object, key, where), child(where, key), min, max, tooLarge);
}

// The fallback is returned as it is; the range applies only to a value that is present.
long long integerOr(const json& object, const char* key, long long fallback, const std::string& where,
                    long long min, long long max) {
    return field(object, key) ? integer(object, key, where, min, max) : fallback;
}

// Accepts the full signed 32-bit range. That -1 is reserved and that ids are unique is checked
// later, in dzn_compile.
int id(const json& object, const char* key, const std::string& where) {
    return int(integer(object, key, where, INT32_MIN, INT32_MAX));
}

// A number the file can store as a float.
double numberValue(const json& v, const std::string& where) {
    if (!v.is_number()) fault(where, "must be a number, not " + std::string(v.type_name()));
    double d = v.get<double>();
    // Written as a negated comparison so that NaN, which fails every comparison, would be refused
    // too.
    if (!(std::fabs(d) <= FLT_MAX)) fault(where, "must fit a 32-bit float, not " + v.dump());
    return d;
}

double numberOr(const json& object, const char* key, double fallback, const std::string& where) {
    const json* v = field(object, key);
    return v ? numberValue(*v, child(where, key)) : fallback;
}

// A count of 0 accepts a list of any length. shape is the wording for the message that says what
// was expected.
std::vector<double> numbers(const json& v, size_t count, const std::string& where, const char* shape) {
    if (!v.is_array() || (count && v.size() != count)) fault(where, std::string("must be ") + shape);
    std::vector<double> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(numberValue(v[i], item(where, i)));
    return out;
}

// The fallback is for an absent key only; a present key with another type is a fault, not a silent
// default.
std::string textOr(const json& object, const char* key, const std::string& fallback,
                   const std::string& where) {
    const json* v = field(object, key);
    if (!v) return fallback;
    if (!v->is_string()) fault(child(where, key), "must be a string, not " + std::string(v->type_name()));
    return v->get<std::string>();
}

bool flagOr(const json& object, const char* key, bool fallback, const std::string& where) {
    const json* v = field(object, key);
    if (!v) return fallback;
    if (!v->is_boolean()) fault(child(where, key), "must be true or false, not " + v->dump());
    return v->get<bool>();
}

// A frame number, or with a tempo a position "BAR:BEAT" turned into the nearest frame.
long long frameValue(const sourcet& src, const json& v, const std::string& where, long long min,
                     long long max, const char* tooLarge = "") {
    // Anything but a string takes the plain number route, so frame numbers work with or without a
    // tempo.
    if (!v.is_string()) return integerValue(v, where, min, max, tooLarge);
    const std::string text = v.get<std::string>();
    // Without a tempo a string is refused either way, but one that looks like a position gets the
    // hint to add a tempo.
    if (!src.tempo) {
        if (dzn_isPosition(text))
            fault(where,
                  "the position \"" + text + "\" needs a top-level \"tempo\" (bpm, beatsPerBar, startBar)");
        fault(where, "must be a whole number, not string " + v.dump());
    }
    long long frame = 0;
    // dzn_positionFrame knows nothing of the JSON path, so its error is caught and thrown again
    // with where in front.
    try {
        frame = dzn_positionFrame(*src.tempo, text);
    } catch (const dzn_error& error) {
        fault(where, error.what());
    }
    // The range is tested on the resulting frame, and the message shows both the position and the
    // frame it came to.
    if (frame < min || frame > max)
        fault(where, "\"" + text + "\" is frame " + std::to_string(frame) + ", outside " +
                         std::to_string(min) + ".." + std::to_string(max) + tooLarge);
    return frame;
}

long long frameOf(const sourcet& src, const json& object, const char* key, const std::string& where,
                  long long min, long long max, const char* tooLarge = "") {
    return frameValue(src, required(object, key, where), child(where, key), min, max, tooLarge);
}

// The top-level "tempo": {"bpm": 112.5, "beatsPerBar": 4, "startBar": 5}.
dzn_tempo readTempo(const json& j, const std::string& where) {
    checkKeys(j, {"bpm", "beatsPerBar", "startBar"}, where);
    const json& bpm = required(j, "bpm", where);
    std::string bpmAt = child(where, "bpm");
    if (!bpm.is_number() || bpm.get<double>() <= 0)
        fault(bpmAt, "must be a number above 0, not " + bpm.dump());
    // Left out, beatsPerBar is 4 and startBar is 1; given values must lie between 1 and the
    // format's limits.
    int beats = int(integerOr(j, "beatsPerBar", 4, where, 1, DZN_TEMPO_MAX_BEATS));
    int start = int(integerOr(j, "startBar", 1, where, 1, DZN_TEMPO_MAX_BAR));
    try {
        return dzn_makeTempo(dzn_decimalText(bpm.get<double>()), beats, start);
    } catch (const dzn_error& error) {
        fault(bpmAt, error.what());
    }
}

const json& listOr(const json& object, const char* key, const std::string& where) {
    // Static because the function returns a reference: the empty list has to outlive the call.
    static const json empty = json::array();
    const json* v = field(object, key);
    if (!v) return empty;
    if (!v->is_array()) fault(child(where, key), "must be a list [...], not " + std::string(v->type_name()));
    return *v;
}

// ---- Bitmaps ----

int encodingFormat(const std::string& name, const std::string& where) {
    if (name == "jpeg") return DZN_JPEG;
    if (name == "jpeg-alpha") return DZN_JPEG_ALPHA;
    if (name == "lossless") return DZN_LOSSLESS;
    if (name == "lossless-alpha") return DZN_LOSSLESS_ALPHA;
    fault(where, "unknown encoding \"" + name + "\" (jpeg, jpeg-alpha, lossless, lossless-alpha)");
}

// The picture's path: relative to the source, else in the picture folders by path, then by name.
std::string picturePath(const sourcet& src, const std::string& file, const std::string& where) {
    namespace fs = std::filesystem;
    if (file.empty()) fault(where, "is empty");
    // An absolute path is returned without a look at the disk; a missing file shows up when the
    // picture is read.
    if (file[0] == '/') return file;
    // The first existing path wins. With the file "art/a.png" and the folder "pics" the order is
    // the source's own folder, "pics/art/a.png", then "pics/a.png".
    std::vector<std::string> tried{src.baseDir + file};
    for (const std::string& folder : src.options->pictureFolders) {
        tried.push_back((fs::path(folder) / file).lexically_normal().string());
        tried.push_back((fs::path(folder) / fs::path(file).filename()).string());
    }
    // The overload with an error code makes a path that cannot be examined count as not found
    // instead of throwing.
    std::error_code ec;
    for (const std::string& path : tried)
        if (fs::exists(path, ec)) return path;
    std::string list;
    for (const std::string& path : tried) list += (list.empty() ? "" : ", ") + path;
    fault(where, "no picture \"" + file + "\" (looked for " + list + ")" +
                     (src.options->pictureFolders.empty() ? "; --pictures DIR names another folder" : ""));
}

// Checks the options before reading the picture, so a misspelt value is reported without the cost
// of decoding. Layout and pixels are checked even when the chosen encoding does not use them.
dzn_bitmap compileBitmap(sourcet& src, const json& j, const std::string& where) {
    checkKeys(j, {"id", "file", "encoding", "quality", "layout", "pixels"}, where);
    dzn_bitmap bitmap;
    bitmap.id = id(j, "id", where);
    const json& fileField = required(j, "file", where);
    if (!fileField.is_string()) fault(child(where, "file"), "must be a string");
    std::string path = picturePath(src, fileField.get<std::string>(), child(where, "file"));
    dzn_encoding encoding;
    encoding.format = encodingFormat(textOr(j, "encoding", "jpeg", where), child(where, "encoding"));
    encoding.quality = int(integerOr(j, "quality", 90, where, 1, 100));
    // "plain" here and "argb32" below assign nothing: they leave the field at the default of
    // dzn_encoding.
    std::string layout = textOr(j, "layout", "plain", where);
    if (layout == "tables")
        encoding.layout = dzn_jpegLayout::tables;
    else if (layout == "swapped")
        encoding.layout = dzn_jpegLayout::swapped;
    else if (layout != "plain")
        fault(child(where, "layout"), "unknown JPEG layout \"" + layout + "\" (plain, tables, swapped)");
    std::string pixels = textOr(j, "pixels", "argb32", where);
    if (pixels == "mapped")
        encoding.pixels = dzn_pixels::mapped;
    else if (pixels == "rgb16")
        encoding.pixels = dzn_pixels::rgb16;
    else if (pixels != "argb32")
        fault(child(where, "pixels"), "unknown pixel format \"" + pixels + "\" (mapped, rgb16, argb32)");
    src.inputs.push_back(path);
    try {
        dzn_picture picture = dzn_readPicture(path);
        bitmap.format = encoding.format;
        bitmap.payload = dzn_encodeBitmap(picture, encoding);
        // Lets compileShape stretch a fill over the picture; an id found in this map is also the
        // proof that the bitmap exists.
        src.bitmapSize[bitmap.id] = {picture.width, picture.height};
    } catch (const dzn_error& error) {
        fault(where, error.what());
    }
    return bitmap;
}

// ---- Shapes ----

dzn_matrix numbers6(const json& j, const std::string& where) {
    std::vector<double> v = numbers(j, 6, where, "six numbers [m0, m1, m2, m3, m4, m5]");
    dzn_matrix m;
    for (int i = 0; i < 6; ++i) m.m[i] = float(v[i]);
    return m;
}

// Runs after the bitmaps, whose ids and sizes it looks up. The outline comes from a rect or a
// point list, the fill from a stretch over the outline's bounding box or from six given numbers.
dzn_shape compileShape(sourcet& src, const json& j, const std::string& where) {
    checkKeys(j, {"id", "bitmap", "rect", "points", "fill", "video"}, where);
    dzn_shape shape;
    shape.id = id(j, "id", where);
    // 0, the default, means no bitmap, so the existence check below skips it.
    shape.bitmap = int(integerOr(j, "bitmap", 0, where, INT32_MIN, INT32_MAX));
    if (field(j, "rect") && field(j, "points")) fault(where, "a shape has either \"rect\" or \"points\"");
    if (const json* rect = field(j, "rect")) {
        auto r = numbers(*rect, 4, child(where, "rect"), "[x0, y0, x1, y1]");
        // Goes round the corners in order; the closing point is added further down, which makes
        // five points.
        shape.points = {{float(r[0]), float(r[1])},
                        {float(r[2]), float(r[1])},
                        {float(r[2]), float(r[3])},
                        {float(r[0]), float(r[3])}};
    } else {
        const json& points = required(j, "points", where);
        std::string at = child(where, "points");
        if (!points.is_array() || points.empty()) fault(at, "must be a non-empty list of [x, y] points");
        for (size_t i = 0; i < points.size(); ++i) {
            auto p = numbers(points[i], 2, item(at, i), "a point [x, y]");
            shape.points.emplace_back(float(p[0]), float(p[1]));
        }
    }
    // Outlines are stored closed. A list that already ends on its first point, or has a single
    // point, is left as it is.
    if (shape.points.front() != shape.points.back()) shape.points.push_back(shape.points.front());

    if (shape.bitmap && !src.bitmapSize.count(shape.bitmap))
        fault(child(where, "bitmap"), "bitmap " + std::to_string(shape.bitmap) + " does not exist");
    const json fill = j.value("fill", json("stretch"));
    if (fill.is_array()) {
        // Given from bitmap pixels to shape units; stored from bitmap units (pixels / 32).
        shape.fill = numbers6(fill, child(where, "fill"));
        // Only the four scale and rotation entries change units: 0.5 becomes 16. m[4] and m[5] are
        // an offset in shape units already.
        for (int i = 0; i < 4; ++i) shape.fill.m[i] *= 32;
    } else if (fill == "stretch") {
        std::pair<int, int> pixels{0, 0}; // what the fill spreads: the bitmap, or a placeholder's clip
        if (shape.bitmap) {
            pixels = src.bitmapSize.at(shape.bitmap);
        } else if (j.contains("video")) {
            auto v = numbers(j["video"], 2, child(where, "video"), "[width, height] in pixels");
            if (v[0] < 1 || v[1] < 1 || v[0] > 1024 || v[1] > 1024)
                fault(child(where, "video"), "is [width, height] in pixels, each 1 … 1024");
            pixels = {int(v[0]), int(v[1])};
        }
        // With neither a bitmap nor a video size there is nothing to stretch, and the fill stays
        // at its default.
        if (pixels.first) {
            float x0 = shape.points[0].first, y0 = shape.points[0].second, x1 = x0, y1 = y0;
            for (auto [x, y] : shape.points) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
            // Spreads the picture over the bounding box: 64 pixels over a width of 320 give 32 *
            // 320 / 64 = 160. The picture is 64 / 32 = 2 bitmap units wide, and 2 * 160 is 320
            // again.
            shape.fill.m[0] = 32 * (x1 - x0) / float(pixels.first);
            shape.fill.m[3] = 32 * (y1 - y0) / float(pixels.second);
            // The offset puts the picture's origin at the box's smallest x and y.
            shape.fill.m[4] = x0;
            shape.fill.m[5] = y0;
        }
    } else {
        fault(child(where, "fill"), "is \"stretch\" or six numbers");
    }
    return shape;
}

// ---- Layers and keys ----

struct keyt {
    int frame = 0;
    // A key carries both forms of placement, these parts and the matrix below; compileLayer uses
    // one of them for the whole layer.
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotate = 0; // rotate: degrees, clockwise on screen
    dzn_matrix matrix;
    dzn_color color;
    bool tween = false;
    std::string ease = "linear";
};

// Maps 0..1 onto 0..1 with both ends fixed, so a tween still starts and ends on its keys. At t =
// 0.25 "in" gives 0.0625, "out" 0.4375 and "inout" 0.125; the two halves of "inout" meet at 0.5.
double ease(const std::string& kind, double t) {
    if (kind == "in") return t * t;
    if (kind == "out") return 1 - (1 - t) * (1 - t);
    if (kind == "inout") return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    return t;
}

// Builds the matrix from scale, then rotation, then offset. A rotation of 90 with scaleX 2 and
// scaleY 3 gives about 0, -3, 2, 0 in the first four entries.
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

// Mixes a and b at t, where 0 is a and 1 is b. The rotation is mixed as a plain number: from 350
// to 10 it turns back through 180, so write 370 to go on forwards.
keyt blend(const keyt& a, const keyt& b, double t) {
    auto mix = [t](double p, double q) { return p + (q - p) * t; };
    // Starting from a copy of a keeps its frame, tween and ease, which are not mixed.
    keyt k = a;
    k.x = mix(a.x, b.x), k.y = mix(a.y, b.y), k.rotate = mix(a.rotate, b.rotate);
    k.scaleX = mix(a.scaleX, b.scaleX), k.scaleY = mix(a.scaleY, b.scaleY);
    for (int i = 0; i < 6; ++i) k.matrix.m[i] = float(mix(a.matrix.m[i], b.matrix.m[i]));
    for (int i = 0; i < 4; ++i) {
        k.color.mul[i] = float(mix(a.color.mul[i], b.color.mul[i]));
        // The added colour is stored in whole units, so it is rounded: halfway from 0 to 255 is
        // 127.5 and gives 128.
        k.color.add[i] = int(std::lround(mix(a.color.add[i], b.color.add[i])));
    }
    return k;
}

// Collected over all keys of a layer before a command is made. One key with a colour is therefore
// enough to give the whole layer a colour on each of its frames.
struct layerPlan {
    bool matrixKeys = false, componentKeys = false, hasColor = false;
};

// Reads one key on top of the previous one: whatever it leaves out, it keeps.
keyt readKey(const json& j, keyt k, layerPlan& plan, const std::string& where) {
    checkKeys(j,
              {"frame", "x", "y", "scale", "scaleX", "scaleY", "rotate", "matrix", "color", "alpha", "tween",
               "ease"},
              where);
    static const char* parts[] = {"x", "y", "scale", "scaleX", "scaleY", "rotate"};
    // What counts is that a part is present, even with its default value; this feeds the check
    // against mixing it with "matrix".
    for (const char* part : parts)
        if (j.contains(part)) plan.componentKeys = true;
    k.x = numberOr(j, "x", k.x, where);
    k.y = numberOr(j, "y", k.y, where);
    // Read before scaleX and scaleY so that these can override it: scale 2 with scaleX 3 gives 3
    // and 2.
    if (j.contains("scale")) k.scaleX = k.scaleY = numberOr(j, "scale", 1, where);
    k.scaleX = numberOr(j, "scaleX", k.scaleX, where);
    k.scaleY = numberOr(j, "scaleY", k.scaleY, where);
    k.rotate = numberOr(j, "rotate", k.rotate, where);
    if (j.contains("matrix")) {
        k.matrix = numbers6(j["matrix"], child(where, "matrix"));
        plan.matrixKeys = true;
    }
    // The plan's flags last from key to key, so a matrix in one key and an x in another are
    // refused as well.
    if (plan.matrixKeys && plan.componentKeys)
        fault(where, "a layer uses either \"matrix\" or x/y/scale/rotate");
    if (const json* c = field(j, "color")) {
        std::string at = child(where, "color");
        checkKeys(*c, {"mul", "add"}, at);
        // mul and add are replaced independently: a key that gives only one keeps the other from
        // the key before.
        if (const json* mul = field(*c, "mul")) {
            auto v = numbers(*mul, 4, child(at, "mul"), "[red, green, blue, alpha]");
            for (int i = 0; i < 4; ++i) k.color.mul[i] = float(v[i]);
        }
        if (const json* add = field(*c, "add")) {
            std::string addAt = child(at, "add");
            if (!add->is_array() || add->size() != 4)
                fault(addAt, "must be [red, green, blue, alpha] in 1/255 units");
            for (int i = 0; i < 4; ++i)
                k.color.add[i] = int(integerValue((*add)[i], item(addAt, i), -65535, 65535));
        }
        plan.hasColor = true;
    }
    if (j.contains("alpha")) {
        // Comes after "color" and so wins over the fourth number of its "mul".
        k.color.mul[3] = float(numberOr(j, "alpha", 1, where));
        plan.hasColor = true;
    }
    // Unlike the other values, tween and ease are not inherited: a key without them holds still,
    // with linear ease.
    k.tween = flagOr(j, "tween", false, where);
    k.ease = textOr(j, "ease", "linear", where);
    if (k.ease != "linear" && k.ease != "in" && k.ease != "out" && k.ease != "inout")
        fault(child(where, "ease"), "is linear, in, out or inout, not \"" + k.ease + "\"");
    // Giving an ease is enough to switch tweening on, unless the same key says "tween": false.
    if (j.contains("ease")) k.tween = flagOr(j, "tween", true, where);
    return k;
}

// Which layer holds each depth over which frames, to refuse two layers at one depth at once.
struct spant {
    int from, until; // frames from … until - 1
    std::string layer;
};
using depthUset = std::map<int, std::vector<spant>>;

// Turns one layer into commands in three steps: read and check the keys, claim the depth for the
// frames covered, then write one placement per frame. Placements go straight into movie; the
// remove goes into removes, which compileMovie puts in front when the layers are done.
void compileLayer(const sourcet& src, const json& j, dzn_movie& movie,
                  std::vector<std::vector<dzn_command>>& removes, depthUset& used, const std::string& where) {
    checkKeys(j, {"depth", "shape", "sprite", "name", "keys", "until"}, where);
    int frames = int(movie.frames.size());
    int depth = int(integer(j, "depth", where, 0, DZN_DEPTHS - 1));
    bool sprite = j.contains("sprite");
    // The two flags are equal when both keys are given or neither is, so one test refuses both
    // mistakes.
    if (sprite == j.contains("shape")) fault(where, "a layer shows either a \"shape\" or a \"sprite\"");
    int shown = id(j, sprite ? "sprite" : "shape", where);
    // The ids of all sprites are collected before the first timeline is compiled, so a layer may
    // show a sprite that stands later in the source.
    if (sprite ? !src.sprites.count(shown) : !src.shapeIds.count(shown))
        fault(child(where, sprite ? "sprite" : "shape"),
              std::string(sprite ? "sprite " : "shape ") + std::to_string(shown) + " does not exist");
    // Optional, so that a layer without a name differs from one whose name is the empty string.
    std::optional<std::string> name;
    if (j.contains("name")) {
        if (!sprite) fault(where, "only sprites have instance names");
        name = textOr(j, "name", "", where);
    }

    layerPlan plan;
    std::vector<keyt> keys;
    // A layer without keys gets a single empty one, which places it at frame 0 with the default
    // values.
    const json keyList = j.value("keys", json::array({json::object()}));
    if (!keyList.is_array() || keyList.empty()) fault(child(where, "keys"), "must be a non-empty list");
    keyt previous;
    for (size_t i = 0; i < keyList.size(); ++i) {
        std::string at = item(child(where, "keys"), i);
        keyt k = readKey(keyList[i], previous, plan, at);
        // Only the first key may leave out its frame, which is then 0.
        k.frame = i == 0 && !keyList[i].contains("frame")
                      ? 0
                      : int(frameOf(src, keyList[i], "frame", at, 0, INT32_MAX));
        if (k.frame >= frames)
            fault(child(at, "frame"), "frame " + std::to_string(k.frame) + " outside the timeline (0.." +
                                          std::to_string(frames - 1) + ")");
        // Strictly increasing frames also keep the divisor of the tween below above 0.
        if (i > 0 && k.frame <= previous.frame) fault(at, "key frames must increase");
        keys.push_back(previous = k);
    }

    int until = frames;
    if (j.contains("until")) {
        until = int(frameOf(src, j, "until", where, 0, INT32_MAX));
        // until is the first frame without the layer, and its remove is stored in that frame. So
        // it must be a frame of the timeline, and a layer that lasts to the end gives no until.
        if (until <= keys.back().frame || until >= frames)
            fault(child(where, "until"), "\"until\" must come after the last key and inside the timeline");
        dzn_command c;
        c.kind = DZN_CMD_REMOVE;
        c.depth = depth;
        removes[until].push_back(c);
    }
    // Removes come first in a frame, so one layer may start on the frame another at its depth ends.
    for (const spant& other : used[depth])
        if (keys[0].frame < other.until && other.from < until)
            fault(where, "depth " + std::to_string(depth) + " is already used by " + other.layer +
                             " on frames " + std::to_string(std::max(keys[0].frame, other.from)) + ".." +
                             std::to_string(std::min(until, other.until) - 1) +
                             " (one layer per depth; end the other with \"until\")");
    // Spans leave out their end: 0 until 10 and 10 until 20 do not collide. The cut removes the
    // source name and ": ", so that "a.json: main.layers[0]" is kept as "main.layers[0]".
    used[depth].push_back({keys[0].frame, until, where.substr(src.name.size() + 2)});

    // The player refreshes a layer only from commands of the frame it shows, and a sprite's children
    // take the sprite's matrix only when they are placed: so a layer is placed again on every frame
    // it is present, held or tweened, always with a matrix (a fresh layer's matrix is empty).
    size_t segment = 0;
    for (int frame = keys[0].frame; frame < until; ++frame) {
        while (segment + 1 < keys.size() && keys[segment + 1].frame <= frame) ++segment;
        // The last key at or before this frame. With linear keys at 0 and 10 and x going from 0 to
        // 50, frame 4 has t = 0.4 and x = 20; on frame 10 the second key takes over. The last key
        // has nothing to blend towards and is held.
        const keyt& k = keys[segment];
        keyt now = k;
        if (k.tween && segment + 1 < keys.size())
            now = blend(k, keys[segment + 1],
                        ease(k.ease, double(frame - k.frame) / (keys[segment + 1].frame - k.frame)));
        dzn_command c;
        c.kind = sprite ? DZN_CMD_SPRITE : DZN_CMD_SHAPE;
        c.depth = depth;
        bool first = frame == keys[0].frame;
        c.id = sprite && !first ? -1 : shown; // later placements move the instance already there
        // The name goes with the first placement only, the one that creates the instance.
        if (first) c.name = name;
        // The choice holds for the whole layer: once one key gave a matrix, keys without one carry
        // on the matrix inherited from the key before.
        c.matrix = plan.matrixKeys ? now.matrix : components(now);
        if (plan.hasColor) c.color = now.color;
        movie.frames[frame].push_back(c);
    }
}

dzn_movie compileMovie(const sourcet& src, const json& j, int movieId, const std::string& where) {
    // 0 stands for the main timeline, which has no "id" key of its own.
    if (movieId)
        checkKeys(j, {"id", "frames", "layers"}, where);
    else
        checkKeys(j, {"frames", "layers"}, where);
    dzn_movie movie;
    movie.id = movieId;
    // At least one frame is required, so later code may look at frame 0 without a test.
    int frames = int(frameOf(src, j, "frames", where, 1, DZN_MAX_FRAMES,
                             " (the player loads DZN files of at most 4 MiB, 8 bytes a frame)"));
    movie.frames.resize(frames);
    // Kept apart from the placements while the layers are compiled, since a later layer may end on
    // a frame that already holds placements.
    std::vector<std::vector<dzn_command>> removes(frames);
    depthUset used;
    const json& layers = listOr(j, "layers", where);
    for (size_t i = 0; i < layers.size(); ++i)
        compileLayer(src, layers[i], movie, removes, used, item(child(where, "layers"), i));
    // Removes go first, so that a depth can be emptied and filled again in one frame.
    for (int f = 0; f < frames; ++f)
        movie.frames[f].insert(movie.frames[f].begin(), removes[f].begin(), removes[f].end());
    return movie;
}

// Sprites are drawn by recursion: none may contain itself, and the player draws at most
// DZN_MAX_NESTING levels, the main timeline counting as one.
void checkNesting(const dzn_design& design, const std::string& where) {
    std::map<int, const dzn_movie*> byId;
    for (size_t i = 1; i < design.movies.size(); ++i) byId[design.movies[i].id] = &design.movies[i];
    std::map<int, int> height; // 0 being visited; else 1 + the tallest sprite inside
    // Goes depth first through the sprites that m places and returns its height. Lookups with at()
    // succeed because compileLayer has refused unknown sprite ids.
    std::function<int(const dzn_movie&)> visit = [&](const dzn_movie& m) -> int {
        height[m.id] = 0;
        int tallest = 0;
        for (const auto& frame : m.frames)
            for (const auto& c : frame) {
                // An id of -1 only moves an instance whose first placement has been counted
                // already.
                if (c.kind != DZN_CMD_SPRITE || c.id == -1) continue;
                auto seen = height.find(c.id);
                // A height of 0 means that the sprite is still being visited further up the call
                // chain, so this placement closes a loop.
                if (seen != height.end() && seen->second == 0)
                    fault(where, "sprite " + std::to_string(c.id) + " contains itself");
                // A finished height is reused, so a sprite placed on many frames is walked through
                // only once.
                tallest = std::max(tallest, seen != height.end() ? seen->second : visit(*byId.at(c.id)));
            }
        return height[m.id] = tallest + 1;
    };
    // Starts at 1 for the main timeline. If main places A and A places B, B has height 1, A has 2,
    // and there are 3 levels.
    int levels = 1;
    for (const auto& frame : design.movies[0].frames)
        for (const auto& c : frame)
            if (c.kind == DZN_CMD_SPRITE && c.id != -1)
                levels = std::max(levels, 1 + (height.count(c.id) ? height[c.id] : visit(*byId.at(c.id))));
    // Sprites that main does not reach are visited for loops as well, but they do not add to
    // levels.
    for (size_t i = 1; i < design.movies.size(); ++i)
        if (!height.count(design.movies[i].id)) visit(design.movies[i]);
    if (levels > DZN_MAX_NESTING)
        fault(where, "sprites nest " + std::to_string(levels) +
                         " levels deep, the main timeline counting as one; "
                         "the player draws at most " +
                         std::to_string(DZN_MAX_NESTING));
}

// A placeholder's timeline must place its shape first: the player looks for it there.
void checkPlaceholders(const dzn_design& design, const std::string& where) {
    for (const auto& movie : design.movies)
        for (const auto& frame : movie.frames)
            for (const auto& c : frame) {
                // rfind with position 0 gives 0 if the name begins with the prefix and something
                // else if not, so a name is skipped when it has neither prefix.
                if (!c.name || (c.name->rfind("video(", 0) && c.name->rfind("scene(", 0))) continue;
                // Names are written only with a first placement, so c.id is the real sprite id
                // here and not -1.
                for (const auto& m : design.movies)
                    if (m.id == c.id && (m.frames[0].empty() || m.frames[0][0].kind != DZN_CMD_SHAPE))
                        fault(where, "placeholder \"" + *c.name +
                                         "\" needs a sprite whose frame 0 places a shape first");
            }
}

// Parses JSON, refusing a key given twice in one object (the parser would keep the last silently).
json parseSource(const std::string& text, const std::string& sourceName) {
    // One open object or array while the parser runs. count is the number of elements begun so far
    // in an array; keys and key belong to objects.
    struct levelt {
        bool array;
        size_t count = 0;
        std::set<std::string> keys;
        std::string key;
    };
    // Mirrors the nesting at the parser's position: pushed at a start event, popped at the
    // matching end.
    std::vector<levelt> stack;
    // Names the object that holds the repeated key, so the innermost level is left out. For a key
    // given twice in the first layer of main it gives "main.layers[0]"; count - 1 is the index,
    // because the element is counted when it begins.
    auto path = [&] {
        std::string p;
        for (size_t i = 0; i + 1 < stack.size(); ++i)
            p += stack[i].array ? "[" + std::to_string(stack[i].count - 1) + "]"
                                : (p.empty() ? "" : ".") + stack[i].key;
        return p.empty() ? std::string("top level") : p;
    };
    auto element = [&] {
        if (!stack.empty() && stack.back().array) stack.back().count++;
    };
    json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            // Counted before the push, so that the new object or array adds to the array around it
            // and not to itself.
            element();
            stack.push_back({event == json::parse_event_t::array_start, 0, {}, {}});
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            stack.pop_back();
            break;
        case json::parse_event_t::key: {
            std::string key = parsed.get<std::string>();
            if (!stack.back().keys.insert(key).second)
                fault(sourceName + ": " + path(), "key '" + key + "' is given twice");
            stack.back().key = key;
            break;
        }
        case json::parse_event_t::value:
            element();
            break;
        }
        // Returning true keeps the parsed value; the callback only watches.
        return true;
    };
    try {
        // The two flags make the parser throw on bad syntax and skip comments, so a source may
        // contain comments.
        return json::parse(text, check, true, true);
    } catch (const json::parse_error& error) {
        fault(sourceName, error.what());
    }
}

} // namespace

// sourceName is used in messages only; relative picture paths are looked up from baseDir, or from
// the current directory if it is empty. The order of the steps matters, as each one checks its
// references against what the earlier ones stored in src.
dzn_design dzn_compile(const std::string& text, const std::string& baseDir, const std::string& sourceName,
                       const dzn_options& options) {
    json j = parseSource(text, sourceName);
    if (!j.is_object()) fault(sourceName, "the source is one JSON object {...}");
    checkKeys(j, {"tempo", "bitmaps", "shapes", "sprites", "main"}, sourceName);
    // A closing slash is added where it lacks one, because picturePath simply joins baseDir and
    // the file name.
    sourcet src{sourceName, baseDir.empty() || baseDir.back() == '/' ? baseDir : baseDir + "/",
                &options,   {},
                {},         {},
                {},         {}};
    const std::string root = sourceName + ": ";
    dzn_design design;
    // Read first, since timelines further down may give their frames as positions.
    if (const json* tempo = field(j, "tempo")) src.tempo = readTempo(*tempo, root + "tempo");

    const json& bitmaps = listOr(j, "bitmaps", sourceName);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        std::string where = item(root + "bitmaps", i);
        // Called before each bitmap with the number already finished; the call after the loop
        // reports the total as done.
        if (options.progress) options.progress(i, bitmaps.size());
        design.bitmaps.push_back(compileBitmap(src, bitmaps[i], where));
        // The new bitmap is in the list already and counts once, so more than 1 means that an
        // earlier one has the same id.
        if (std::count_if(design.bitmaps.begin(), design.bitmaps.end(),
                          [&](const dzn_bitmap& o) { return o.id == design.bitmaps.back().id; }) > 1)
            fault(child(where, "id"),
                  "bitmap id " + std::to_string(design.bitmaps.back().id) + " is used twice");
    }
    if (options.progress) options.progress(bitmaps.size(), bitmaps.size());
    std::set<int> ids; // shapes and sprites share one id space
    auto claim = [&](int claimed, const std::string& where) {
        // -1 in a sprite command means the instance already at that depth, so it cannot be an id.
        if (claimed == -1) fault(child(where, "id"), "id -1 is reserved");
        if (!ids.insert(claimed).second)
            fault(child(where, "id"), "id " + std::to_string(claimed) + " is used twice");
    };
    const json& shapes = listOr(j, "shapes", sourceName);
    for (size_t i = 0; i < shapes.size(); ++i) {
        std::string where = item(root + "shapes", i);
        design.shapes.push_back(compileShape(src, shapes[i], where));
        claim(design.shapes.back().id, where);
        src.shapeIds.insert(design.shapes.back().id);
    }
    // First of two passes: it only claims the ids and notes where each sprite's source is. The
    // timelines follow once they are all known.
    const json& sprites = listOr(j, "sprites", sourceName);
    for (size_t i = 0; i < sprites.size(); ++i) {
        std::string where = item(root + "sprites", i);
        if (!sprites[i].is_object()) fault(where, "must be an object {...}");
        int spriteId = id(sprites[i], "id", where);
        claim(spriteId, where);
        src.sprites[spriteId] = &sprites[i];
    }
    if (!j.contains("main")) fault(sourceName, "needs a \"main\" timeline");
    // The main timeline must be the first movie: checkNesting starts its count from movies[0].
    design.movies.push_back(compileMovie(src, j["main"], 0, root + "main"));
    for (size_t i = 0; i < sprites.size(); ++i)
        design.movies.push_back(
            compileMovie(src, sprites[i], sprites[i]["id"].get<int>(), item(root + "sprites", i)));
    // Needs the complete list of movies, because a sprite may place others that are compiled after
    // it.
    checkNesting(design, sourceName);
    checkPlaceholders(design, sourceName);
    design.inputs = src.inputs;
    design.tempo = src.tempo;
    return design;
}

// The path serves as the source name in messages, and its folder as the base for pictures:
// "art/a.json" gives "art/", while a bare file name gives an empty base.
dzn_design dzn_compileFile(const std::string& path, const dzn_options& options) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!files_read(path, bytes, error, DZN_MAX_SOURCE)) throw dzn_error(error);
    size_t slash = path.rfind('/');
    return dzn_compile(std::string(bytes.begin(), bytes.end()),
                       slash == std::string::npos ? "" : path.substr(0, slash + 1), path, options);
}
