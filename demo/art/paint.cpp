// Paints the presentation's artwork as PNG files: paper layers with torn edges and soft shadows,
// skies, glows, a paper bird and boat, trees, houses and the title lettering.
//
// Paper pieces are near-white and take their colour from the scenes' colour transforms, so one
// bitmap serves every time of day.
//
// usage: paint OUTDIR

#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr float PI = 3.14159265f;
const std::string LATO_LIGHT = "/usr/share/fonts/truetype/lato/Lato-Light.ttf";
const std::string LATO_REGULAR = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";

// main sets this once, before the first painter runs, and save puts it in front of each file name.
std::string outDir;
// Set by save and never cleared, so one failed write does not stop the remaining bitmaps but still
// makes main return 1.
bool failed = false;

void save(const Canvas& canvas, const std::string& name) {
    if (!writePng(canvas, outDir + "/" + name)) {
        std::fprintf(stderr, "paint: cannot write %s/%s\n", outDir.c_str(), name.c_str());
        failed = true;
    }
}

// Paper grain: large soft blotches and fine fibres, around 1.0.
float grain(int x, int y, uint32_t seed) {
    // Each noise term is centred on zero by taking away 0.5, so the weights bound the result:
    // 0.035 + 0.025 + 0.0125 gives a factor between 0.9275 and 1.0725.
    float blotch = fbm(x / 90.0f, y / 90.0f, 3, seed) - 0.5f;
    // The unequal divisors stretch this noise: it changes over about 2.5 pixels across but 18
    // down, which reads as upright fibres.
    float fibre = fbm(x / 2.5f, y / 18.0f, 2, seed + 7) - 0.5f;
    float speck = valueNoise(x * 0.9f, y * 0.9f, seed + 13) - 0.5f;
    return 1.0f + 0.07f * blotch + 0.05f * fibre + 0.025f * speck;
}

// Moves a coverage plane right by dx and down by dy. Pixels whose source falls outside the plane
// stay 0, so nothing wraps round. With dx 2 and dy -3, the output at (10, 10) comes from (8, 13).
std::vector<float> shifted(const std::vector<float>& plane, int width, int height, int dx, int dy) {
    std::vector<float> out(plane.size(), 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = x - dx, sy = y - dy;
            if (sx >= 0 && sy >= 0 && sx < width && sy < height)
                out[size_t(y) * width + x] = plane[size_t(sy) * width + sx];
        }
    return out;
}

// A cut paper piece: soft contact shadow, a lighter torn rim, then the grained body.
// `rim` is the coverage of the same outline grown by the torn fibres.
void paperPiece(Canvas& canvas, const std::vector<float>& body, const std::vector<float>& rim, uint32_t seed,
                float shade = 0.92f, float shadowStrength = 0.5f) {
    int w = canvas.width, h = canvas.height;
    // The shadow is cast from the rim, the larger outline, so that it shows beyond the torn edge.
    // Rows run top first, so -3 moves it upwards. It has to be painted before rim and body, which
    // then cover all but its soft border.
    std::vector<float> shadow = blurred(shifted(rim, w, h, 2, -3), w, h, 12);
    fillShaded(canvas, shadow, [&](int, int) { return Colour{0, 0, 0, shadowStrength}; });
    // The rim is filled across its whole area, not just the border; the body painted next hides
    // the middle. Its seed differs from the body's so the two grains do not line up.
    fillShaded(canvas, rim, [&](int x, int y) {
        float g = grain(x, y, seed + 3);
        return Colour{0.99f * g, 0.98f * g, 0.95f * g, 1};
    });
    // Body: grain, light from above, a faint shading toward the bottom of the bitmap.
    std::vector<float> edgeLight = blurred(shifted(body, w, h, 0, 4), w, h, 4);
    fillShaded(canvas, body, [&](int x, int y) {
        size_t i = size_t(y) * w + x;
        float g = grain(x, y, seed);
        // edgeLight is the body mask moved down 4 pixels and blurred, so it is near 1 inside the
        // piece and drops along upper edges. The factor is therefore 0.79 in the interior and
        // rises towards 1.04 at a top edge, which gives the light from above.
        float lit = 1.0f - 0.25f * edgeLight[i] + 0.04f;
        // Depends on the row in the bitmap, not on the piece: 1 at the top row, falling to almost
        // 0.9 at the last.
        float depth = 1.0f - 0.10f * float(y) / h;
        float v = shade * g * lit * depth;
        return Colour{v, v * 0.99f, v * 0.97f, 1};
    });
}

// A ridge line across the bitmap: `profile` gives y at x; torn jaggedness is added on top.
std::vector<Point> ridge(int width, int height, const std::function<float(float)>& profile, uint32_t seed,
                         float tear) {
    std::vector<Point> points;
    // The line starts and ends 8 pixels outside the bitmap, and the two corner points below close
    // it 8 pixels under the bottom. Only the ridge itself is then visible as an edge. The noise
    // moves each point by at most half of tear, up or down.
    for (float x = -8; x <= width + 8; x += 2)
        points.push_back({x, profile(x) + tear * (fbm(x / 7.0f, 0.5f, 3, seed) - 0.5f)});
    points.push_back({float(width + 8), float(height + 8)});
    points.push_back({-8.0f, float(height + 8)});
    return points;
}

void paintLayer(const std::string& name, int width, int height, const std::function<float(float)>& profile,
                uint32_t seed) {
    Canvas canvas(width, height);
    auto bodyOutline = ridge(width, height, profile, seed, 5);
    // The rim lies 2.5 pixels higher and is torn by up to 4.5 pixels either way, against 2.5 for
    // the body. The visible strip thus varies up to 9.5 pixels; where the rim dips below the
    // body's edge, the body covers it and the strip vanishes.
    auto rimOutline = ridge(
        width, height, [&](float x) { return profile(x) - 2.5f; }, seed + 1, 9);
    auto body = polygonCoverage(width, height, {bodyOutline});
    auto rim = polygonCoverage(width, height, {rimOutline});
    paperPiece(canvas, body, rim, seed);
    save(canvas, name);
}

void paintSky(const std::string& name, Colour top, Colour middle, Colour bottom, uint32_t seed) {
    Canvas canvas(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float t = y / 255.0f;
            // Two blends meet at 55% of the height: top to middle above, middle to bottom below.
            // At t = 0.775, u is 0.225 / 0.45 = 0.5, halfway between middle and bottom.
            Colour a = t < 0.55f ? top : middle, b = t < 0.55f ? middle : bottom;
            float u = t < 0.55f ? t / 0.55f : (t - 0.55f) / 0.45f;
            // Smoothstep makes the slope zero at both ends of each blend, so no crease shows where
            // the two halves meet.
            u = u * u * (3 - 2 * u);
            // Takes half of the paper grain's deviation from 1 and samples it at every third
            // position, giving a weaker and finer texture than on the paper pieces.
            float g = 1.0f + 0.5f * (grain(x * 3, y * 3, seed) - 1.0f);
            canvas.at(x, y) = {(a.r + (b.r - a.r) * u) * g, (a.g + (b.g - a.g) * u) * g,
                               (a.b + (b.b - a.b) * u) * g, 1};
        }
    save(canvas, name);
}

// Additive light: the colour is constant, the alpha carries the falloff.
void paintGlow(const std::string& name, int size, Colour colour, float core, float falloff, float coreAlpha) {
    Canvas canvas(size, size);
    float c = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance from the centre in units of half the size: 1 at the middle of each side and
            // more than 1 in the corners.
            float d = std::hypot(x + 0.5f - c, y + 0.5f - c) / c;
            // Multiplying by half the size turns the distance to the disc's edge back into pixels,
            // so the edge is softened over one pixel. For the sun, 0.32 * 128 puts it at 40.96
            // pixels, with full coverage from 39.96 inwards.
            float disc = std::clamp((core - d) * size * 0.5f, 0.0f, 1.0f);
            // The max is needed for the corners, where 1 - d is negative and pow with a fractional
            // exponent would give NaN.
            float halo = std::pow(std::max(0.0f, 1.0f - d), falloff) * 0.55f;
            canvas.at(x, y) = {colour.r, colour.g, colour.b, std::clamp(disc * coreAlpha + halo, 0.0f, 1.0f)};
        }
    save(canvas, name);
}

void paintStar(const std::string& name) {
    Canvas canvas(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float dx = std::fabs(x + 0.5f - 32) / 32, dy = std::fabs(y + 0.5f - 32) / 32;
            // Each arm decays quickly across its width and fades linearly to nothing along its
            // length. Taking the larger of the two, not the sum, keeps the crossing from building
            // up extra brightness.
            float cross = std::max(std::exp(-dx * 14) * std::max(0.0f, 1 - dy),
                                   std::exp(-dy * 14) * std::max(0.0f, 1 - dx));
            float core = std::exp(-(dx * dx + dy * dy) * 30);
            canvas.at(x, y) = {1, 0.97f, 0.88f, std::clamp(cross * 0.8f + core, 0.0f, 1.0f)};
        }
    save(canvas, name);
}

void paintRay(const std::string& name) {
    Canvas canvas(512, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 512; ++x) {
            float u = x / 511.0f;
            // Half-width of the beam as a fraction of the half-height: 0.15 at the left end, about
            // 4.8 pixels, widening to the full 32 at the right.
            float spread = 0.15f + 0.85f * u;
            float v = std::fabs(y + 0.5f - 32) / 32 / spread;
            // Brightness falls off as a parabola across the beam, reaching zero at v = 1, and
            // fades along it to zero at the right end. The max cuts off pixels outside the beam.
            float a = std::max(0.0f, 1 - v * v) * std::pow(1 - u, 1.5f) * 0.6f;
            canvas.at(x, y) = {1, 0.92f, 0.7f, a};
        }
    save(canvas, name);
}

std::vector<Point> blob(float cx, float cy, float rx, float ry, uint32_t seed, float bumps) {
    std::vector<Point> points;
    for (int i = 0; i < 180; ++i) {
        float a = i * 2 * PI / 180;
        // The noise is read along a circle of radius 2 round (5, 5), so the last point joins the
        // first without a seam. The radius varies by at most half of bumps either way: with 0.25,
        // a radius of 110 stays within 96.25 to 123.75.
        float r = 1 + bumps * (fbm(std::cos(a) * 2 + 5, std::sin(a) * 2 + 5, 3, seed) - 0.5f);
        points.push_back({cx + rx * r * std::cos(a), cy + ry * r * std::sin(a)});
    }
    return points;
}

void paintCloud(const std::string& name) {
    int w = 512, h = 256;
    Canvas canvas(w, h);
    // The puffs overlap and all run in the same direction, so non-zero winding merges them into
    // one silhouette.
    std::vector<std::vector<Point>> puffs = {
        blob(150, 160, 110, 60, 11, 0.25f), blob(260, 120, 120, 80, 12, 0.25f),
        blob(370, 165, 100, 55, 13, 0.25f), blob(250, 185, 190, 40, 14, 0.1f)};
    std::vector<std::vector<Point>> grown;
    for (auto& p : puffs) {
        std::vector<Point> g;
        for (size_t i = 0; i < p.size(); ++i) {
            // Repeats the angle blob used for the same index, so each point moves outwards by 3 to
            // 6 pixels. This relies on blob spacing its points evenly from angle 0.
            float a = i * 2 * PI / p.size();
            float tear = 3 + 3 * valueNoise(i * 0.8f, 3, 17);
            g.push_back({p[i].x + tear * std::cos(a), p[i].y + tear * std::sin(a)});
        }
        grown.push_back(g);
    }
    paperPiece(canvas, polygonCoverage(w, h, puffs), polygonCoverage(w, h, grown), 21, 0.97f, 0.35f);
    save(canvas, name);
}

// Folded paper: each facet is a flat polygon with its own light.
struct Facet {
    std::vector<Point> outline;
    // Brightness factor for the whole facet, multiplied by the grain.
    float light;
};

void paintFolded(const std::string& name, int w, int h, const std::vector<Facet>& facets, uint32_t seed) {
    Canvas canvas(w, h);
    std::vector<std::vector<Point>> all;
    for (const auto& f : facets) all.push_back(f.outline);
    // One shadow is made from all outlines together and painted first, so no facet casts a shadow
    // on its neighbour. The facets then go down in list order, later ones covering earlier ones,
    // and share one seed so the grain runs on across the folds.
    auto silhouette = polygonCoverage(w, h, all);
    auto shadow = blurred(shifted(silhouette, w, h, 3, 4), w, h, 6);
    fillShaded(canvas, shadow, [](int, int) { return Colour{0, 0, 0, 0.35f}; });
    for (const auto& f : facets)
        fillShaded(canvas, polygonCoverage(w, h, {f.outline}), [&](int x, int y) {
            float v = f.light * grain(x, y, seed);
            return Colour{v, v * 0.99f, v * 0.96f, 1};
        });
    save(canvas, name);
}

void paintBirds() {
    // Wings up and wings down: the animation flips between them.
    paintFolded("bird_up.png", 128, 128,
                {{{{20, 70}, {64, 64}, {40, 14}}, 0.78f},
                 {{{64, 64}, {108, 70}, {84, 10}}, 0.95f},
                 {{{14, 72}, {64, 62}, {114, 72}, {64, 84}}, 0.88f},
                 {{{106, 70}, {124, 60}, {118, 74}}, 0.7f}},
                31);
    // Besides the wings, the body and head sit 4 pixels higher than in the other pose, so the bird
    // lifts as the wings come down.
    paintFolded("bird_down.png", 128, 128,
                {{{{20, 66}, {64, 64}, {36, 112}}, 0.72f},
                 {{{64, 64}, {108, 66}, {88, 116}}, 0.9f},
                 {{{14, 68}, {64, 58}, {114, 68}, {64, 80}}, 0.92f},
                 {{{106, 66}, {124, 56}, {118, 70}}, 0.7f}},
                32);
}

void paintBoat() {
    // Order matters here: the first facet is the whole hull, and the second darkens its left half
    // by painting over it. The two sails meet along x = 128.
    paintFolded("boat.png", 256, 256,
                {{{{20, 150}, {236, 150}, {196, 204}, {60, 204}}, 0.8f},
                 {{{20, 150}, {128, 150}, {128, 204}, {60, 204}}, 0.68f},
                 {{{128, 40}, {128, 150}, {60, 150}}, 0.98f},
                 {{{128, 40}, {196, 150}, {128, 150}}, 0.82f}},
                41);
}

void paintTree() {
    std::vector<Point> tiers;
    int w = 128, h = 256;
    // Three stacked triangles and a trunk, as one outline.
    tiers = {{64, 6},   {96, 70},  {80, 70}, {108, 130}, {88, 130}, {120, 200}, {72, 200}, {72, 240},
             {56, 240}, {56, 200}, {8, 200}, {40, 130},  {20, 130}, {48, 70},   {32, 70}};
    std::vector<Point> rim;
    // Widens the outline about the trunk's axis at x = 64 and stretches it down from the tip, then
    // raises it one pixel. The corner (120, 200) goes to about (122.2, 201.9), and the tip from y
    // = 6 to 5.
    for (auto p : tiers) rim.push_back({64 + (p.x - 64) * 1.04f, 6 + (p.y - 6) * 1.015f - 1});
    Canvas canvas(w, h);
    paperPiece(canvas, polygonCoverage(w, h, {tiers}), polygonCoverage(w, h, {rim}), 51, 0.9f, 0.4f);
    save(canvas, "tree.png");
}

void paintHouse() {
    int w = 128, h = 128;
    std::vector<Point> wall = {{20, 52}, {64, 14}, {108, 52}, {108, 124}, {20, 124}};
    // Windows are holes: reversed winding cuts them out.
    std::vector<Point> window1 = {{34, 70}, {34, 92}, {54, 92}, {54, 70}};
    std::vector<Point> window2 = {{74, 70}, {74, 92}, {94, 92}, {94, 70}};
    std::vector<Point> rim;
    for (auto p : wall) rim.push_back({64 + (p.x - 64) * 1.05f, 70 + (p.y - 70) * 1.04f});
    Canvas canvas(w, h);
    // The rim needs the same window holes as the wall; without them its filled area would show
    // through the openings.
    paperPiece(canvas, polygonCoverage(w, h, {wall, window1, window2}),
               polygonCoverage(w, h, {rim, window1, window2}), 61, 0.9f, 0.45f);
    save(canvas, "house.png");
    // The light behind the windows, drawn additively.
    Canvas light(w, h);
    // On their own the windows count as filled, since non-zero winding accepts either direction.
    // The bitmap has the house's size and coordinates, so both line up when drawn at the same
    // place.
    auto panes = polygonCoverage(w, h, {window1, window2});
    auto glow = blurred(panes, w, h, 8);
    for (size_t i = 0; i < light.pixels.size(); ++i)
        light.pixels[i] = {1.0f, 0.78f, 0.4f, std::clamp(panes[i] * 0.9f + glow[i] * 0.6f, 0.0f, 1.0f)};
    save(light, "windows.png");
}

// A crescent: the disc with a second disc taken away (coverage products, so the bite may reach
// past the disc's edge).
void paintMoon() {
    int s = 256;
    Canvas canvas(s, s);
    auto cut = [&](const std::vector<float>& disc, const std::vector<float>& bite) {
        std::vector<float> out(disc.size());
        for (size_t i = 0; i < out.size(); ++i) out[i] = disc[i] * (1 - bite[i]);
        return out;
    };
    auto bite = polygonCoverage(s, s, {blob(170, 100, 92, 92, 72, 0.02f)});
    // The rim's bite is 4 pixels smaller and shifted by (2, -2), which leaves a strip of rim along
    // the crescent's inner edge, widest at the lower left at nearly 7 pixels. Sharing seed 72
    // makes both bites wobble alike.
    auto innerBite = polygonCoverage(s, s, {blob(172, 98, 88, 88, 72, 0.02f)});
    auto body = cut(polygonCoverage(s, s, {blob(128, 128, 100, 100, 71, 0.03f)}), bite);
    auto rim = cut(polygonCoverage(s, s, {blob(128, 128, 104, 104, 73, 0.05f)}), innerBite);
    // Strength 0 leaves the moon without a shadow.
    paperPiece(canvas, body, rim, 74, 0.97f, 0.0f);
    save(canvas, "moon.png");
}

void paintDisc() {
    int s = 256;
    Canvas canvas(s, s);
    paperPiece(canvas, polygonCoverage(s, s, {blob(128, 128, 110, 110, 81, 0.02f)}),
               polygonCoverage(s, s, {blob(128, 128, 114, 114, 82, 0.06f)}), 83, 0.95f, 0.45f);
    save(canvas, "disc.png");
}

void paintStrip() {
    int w = 512, h = 64;
    Canvas canvas(w, h);
    std::vector<Point> strip = {{8, 18}, {504, 18}, {504, 46}, {8, 46}};
    std::vector<Point> rim;
    // The top edge runs left to right and the bottom edge back again, forming one closed loop.
    // Each lies 2 to 4 pixels outside the strip, and separate seeds keep them from mirroring each
    // other.
    for (float x = 6; x <= 506; x += 3) rim.push_back({x, 16 - 2 * valueNoise(x / 4, 1, 91)});
    for (float x = 506; x >= 6; x -= 3) rim.push_back({x, 48 + 2 * valueNoise(x / 4, 2, 92)});
    paperPiece(canvas, polygonCoverage(w, h, {strip}), polygonCoverage(w, h, {rim}), 93, 0.95f, 0.4f);
    save(canvas, "strip.png");
}

void paintText(const std::string& name, int w, int h, const std::string& font, int size,
               const std::string& text, float tracking) {
    Canvas canvas(w, h);
    auto body = textCoverage(w, h, font, size, text, w / 2.0f, h / 2.0f, tracking);
    // The shadow falls to the lower right and goes down before the letters, which would otherwise
    // be darkened by it.
    auto shadow = blurred(shifted(body, w, h, 2, 3), w, h, 5);
    fillShaded(canvas, shadow, [](int, int) { return Colour{0, 0, 0, 0.45f}; });
    fillShaded(canvas, body, [](int x, int y) {
        float v = 0.98f * grain(x, y, 101);
        return Colour{v, v * 0.985f, v * 0.96f, 1};
    });
    save(canvas, name);
}

void paintVignette() {
    Canvas canvas(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float dx = (x + 0.5f) / 128 - 1, dy = (y + 0.5f) / 128 - 1;
            // Weighting x by 0.8 makes the darkening weaker towards the sides than towards top and
            // bottom.
            float d = std::sqrt(dx * dx * 0.8f + dy * dy);
            // Clear up to d = 0.55. The middle of the top edge reaches about 0.49, while the
            // corners, at d of about 1.34, would give 0.87 and are held at 0.75.
            canvas.at(x, y) = {0, 0, 0, std::clamp((d - 0.55f) * 1.1f, 0.0f, 0.75f)};
        }
    save(canvas, "vignette.png");
}

} // namespace

// Returns 2 for wrong usage, 1 if some bitmap could not be written and 0 otherwise. Each painter
// has its own canvas and fixed seeds, so their order does not affect the pictures.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: paint OUTDIR\n");
        return 2;
    }
    outDir = argv[1];
    paintSky("sky_dawn.png", {0.16f, 0.22f, 0.45f, 1}, {0.85f, 0.55f, 0.55f, 1}, {1.0f, 0.82f, 0.55f, 1}, 1);
    paintSky("sky_day.png", {0.35f, 0.6f, 0.85f, 1}, {0.65f, 0.82f, 0.93f, 1}, {0.93f, 0.95f, 0.92f, 1}, 2);
    paintSky("sky_dusk.png", {0.2f, 0.12f, 0.35f, 1}, {0.8f, 0.35f, 0.35f, 1}, {1.0f, 0.65f, 0.3f, 1}, 3);
    paintSky("sky_night.png", {0.02f, 0.03f, 0.1f, 1}, {0.06f, 0.09f, 0.22f, 1}, {0.16f, 0.18f, 0.32f, 1}, 4);
    paintLayer(
        "hills_far.png", 1024, 256,
        [](float x) { return 110 + 40 * std::sin(x / 160) + 22 * std::sin(x / 61 + 1.3f); }, 201);
    paintLayer(
        "hills_mid.png", 1024, 256,
        [](float x) { return 130 + 45 * std::sin(x / 120 + 2) + 18 * std::sin(x / 47); }, 202);
    paintLayer(
        "hills_near.png", 1024, 256,
        [](float x) { return 150 + 35 * std::sin(x / 200 + 4) + 25 * std::sin(x / 83 + 0.5f); }, 203);
    paintLayer(
        "mountains.png", 1024, 256,
        [](float x) {
            // A triangle wave that is 1 at x = 0, 0 at 150 and 1 again at 300. Since y grows
            // downwards, the summits stand where it is 0.
            float peaks = std::fabs(std::fmod(x / 150.0f, 2.0f) - 1.0f);
            return 40 + 150 * peaks + 30 * std::sin(x / 37);
        },
        204);
    paintLayer(
        "waves.png", 1024, 128, [](float x) { return 40 + 10 * std::sin(x / 24) + 6 * std::sin(x / 9 + 1); },
        205);
    paintGlow("sun.png", 256, {1.0f, 0.78f, 0.45f, 1}, 0.32f, 1.8f, 0.6f);
    paintGlow("glow.png", 128, {1.0f, 1.0f, 1.0f, 1}, 0.1f, 1.2f, 1.0f);
    paintStar("star.png");
    paintRay("ray.png");
    paintCloud("cloud.png");
    paintBirds();
    paintBoat();
    paintTree();
    paintHouse();
    paintMoon();
    paintDisc();
    paintStrip();
    paintVignette();
    paintText("title.png", 1024, 256, LATO_LIGHT, 150, "paper horizon", 6);
    paintText("text_made.png", 1024, 128, LATO_REGULAR, 56, "made with brisk", 4);
    paintText("text_music.png", 1024, 128, LATO_REGULAR, 56, "music synthesised at build time", 2);
    // The space after each \xb7 also ends the hex escape; directly before "cut", the c would be
    // read as another digit.
    paintText("text_fold.png", 1024, 128, LATO_LIGHT, 72, "fold  \xb7  cut  \xb7  layer", 4);
    paintText("text_end.png", 1024, 128, LATO_LIGHT, 80, "thanks for watching", 4);
    return failed ? 1 : 0;
}
