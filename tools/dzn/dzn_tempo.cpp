// Musical time: positions "BAR:BEAT" turned into frames and back.
//
// A position becomes frame ((BAR - startBar) · beatsPerBar + BEAT - 1) · 60 / bpm · 25, rounded to the
// nearest whole frame with halves up. BEAT and bpm are decimals, so the frame is computed exactly as
// a fraction of integers from their text: in binary floating point "5:1.04" at 120 bpm would land a
// hair below the half frame and round the other way.
#include "tools/dzn/dzn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using wide = __int128; // products of up to 9 + 2 + 6 + 4 + 10 digits

struct decimalt {
    int64_t units = 0; // value · 10^decimals
    int decimals = 0;
};

int64_t power10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// "DIGITS[.DIGITS]": at most maxWhole digits before the point and DZN_TEMPO_DECIMALS after it.
bool readDecimal(const std::string& text, int maxWhole, decimalt& out) {
    size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    if (whole.empty() || int(whole.size()) > maxWhole || !digits(whole)) return false;
    if (point != std::string::npos && (fraction.empty() || fraction.size() > DZN_TEMPO_DECIMALS))
        return false;
    if (!digits(fraction)) return false;
    out.decimals = int(fraction.size());
    out.units = std::strtoll((whole + fraction).c_str(), nullptr, 10);
    return true;
}

struct positiont {
    int64_t bar = 0;
    decimalt beat;
};

bool readPosition(const std::string& text, positiont& out) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 9) return false;
    std::string bar = text.substr(0, colon);
    if (bar.find_first_not_of("0123456789") != std::string::npos) return false;
    out.bar = std::strtoll(bar.c_str(), nullptr, 10);
    return readDecimal(text.substr(colon + 1), 3, out.beat);
}

} // namespace

double dzn_tempo::bpm() const {
    return double(bpmUnits) / double(power10(bpmDecimals));
}

dzn_tempo dzn_makeTempo(const std::string& bpm, int beatsPerBar, int startBar) {
    decimalt d;
    if (!readDecimal(bpm, 5, d) || d.units == 0 || d.units > DZN_TEMPO_MAX_BPM * power10(d.decimals))
        throw dzn_error("bpm must be a decimal number above 0 and at most " +
                        std::to_string(DZN_TEMPO_MAX_BPM) + " with at most " +
                        std::to_string(DZN_TEMPO_DECIMALS) + " decimals, not " + bpm);
    if (beatsPerBar < 1 || beatsPerBar > DZN_TEMPO_MAX_BEATS)
        throw dzn_error("beats per bar must lie in 1.." + std::to_string(DZN_TEMPO_MAX_BEATS) + ", not " +
                        std::to_string(beatsPerBar));
    if (startBar < 1 || startBar > DZN_TEMPO_MAX_BAR)
        throw dzn_error("the start bar must lie in 1.." + std::to_string(DZN_TEMPO_MAX_BAR) + ", not " +
                        std::to_string(startBar));
    return {d.units, d.decimals, beatsPerBar, startBar};
}

std::string dzn_decimalText(double value) {
    char text[64];
    for (int decimals = 0; decimals <= DZN_TEMPO_DECIMALS; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (std::strtod(text, nullptr) == value) return text;
    }
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

dzn_tempo dzn_parseTempo(const std::string& text) {
    size_t slash = text.find('/'), at = text.find('@');
    if (at != std::string::npos && (slash == std::string::npos || at < slash))
        throw dzn_error("a tempo reads BPM[/BEATS[@BAR]], such as 120/4@5, not " + text);
    auto whole = [&](const std::string& part, const char* what) {
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
            throw dzn_error(std::string(what) +
                            " in a tempo BPM[/BEATS[@BAR]] must be a whole number, not \"" + part + "\"");
        return std::atoi(part.c_str());
    };
    int beats = 4, start = 1;
    if (slash != std::string::npos)
        beats = whole(text.substr(slash + 1, at == std::string::npos ? std::string::npos : at - slash - 1),
                      "BEATS");
    if (at != std::string::npos) start = whole(text.substr(at + 1), "BAR");
    return dzn_makeTempo(text.substr(0, slash), beats, start);
}

bool dzn_isPosition(const std::string& text) {
    positiont p;
    return readPosition(text, p);
}

long long dzn_positionFrame(const dzn_tempo& tempo, const std::string& text) {
    positiont p;
    if (!readPosition(text, p))
        throw dzn_error("\"" + text + "\" is not a position BAR:BEAT such as \"6:2.5\"");
    const int64_t one = power10(p.beat.decimals); // one beat in the beat's units
    if (p.beat.units < one || p.beat.units > (tempo.beatsPerBar + 1) * one)
        throw dzn_error("\"" + text + "\": the beat must lie in 1.." + std::to_string(tempo.beatsPerBar + 1) +
                        " (" + std::to_string(tempo.beatsPerBar) + " beats to the bar)");
    // Beats since frame 0, in units of 1/10^decimals beat.
    wide beats = wide(p.bar - tempo.startBar) * tempo.beatsPerBar * one + p.beat.units - one;
    if (beats < 0)
        throw dzn_error("\"" + text + "\" lies before the scene's start (bar " +
                        std::to_string(tempo.startBar) + ")");
    // frames = beats / one · 60 / (bpmUnits / 10^bpmDecimals) · 25
    wide numerator = beats * 1500 * power10(tempo.bpmDecimals);
    wide denominator = wide(one) * tempo.bpmUnits;
    wide frame = (2 * numerator + denominator) / (2 * denominator);
    if (frame > INT32_MAX) throw dzn_error("\"" + text + "\" lies beyond frame " + std::to_string(INT32_MAX));
    return (long long)frame;
}

std::string dzn_framePosition(const dzn_tempo& tempo, double frame, int decimals, bool trim) {
    decimals = std::clamp(decimals, 0, DZN_TEMPO_DECIMALS);
    // Whole beat units first, so that a beat rounding up to the next bar carries into the bar.
    const int64_t one = power10(decimals);
    double beats = std::max(0.0, frame) / DZN_TEMPO_FPS * tempo.bpm() / 60;
    int64_t units = std::llround(beats * double(one));
    int64_t perBar = tempo.beatsPerBar * one;
    std::string out =
        std::to_string(tempo.startBar + units / perBar) + ":" + std::to_string(1 + units % perBar / one);
    if (decimals > 0) {
        std::string fraction = std::to_string(units % one);
        out += "." + std::string(size_t(decimals) - fraction.size(), '0') + fraction;
    }
    if (trim && decimals > 0) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    return out;
}
