// Composes the presentation's music and writes it as Ogg Vorbis, 44,100 Hz stereo.
//
// A small synthesiser in one pass: detuned-saw pads through a one-pole low-pass, a sub bass,
// a plucked arpeggio with a stereo echo, and a drum kit made of swept sines and filtered noise.
// The arrangement follows the presentation's arc: an open intro, the beat, a breakdown, the
// full track, and a fade. Deterministic: the same binary writes the same file.
//
// usage: compose OUT.ogg [--seconds N] | compose --tempo
// --tempo prints the track's tempo as BPM/BEATS ("120/4"): the build checks the scene sources'
// "tempo" against it.

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr double BPM = 120.0;
constexpr int BEATS_PER_BAR = 4;
// At 120 BPM a beat lasts 0.5 s and a bar 2 s, so the 80 bars of the arrangement take 160 s.
constexpr double BEAT = 60.0 / BPM; // seconds
constexpr double BAR = BEATS_PER_BAR * BEAT;
constexpr double PI = 3.14159265358979323846;

// Equal temperament around note 69 at 440 Hz; twelve notes lower, 57 gives 220 Hz.
double midiHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// xorshift noise, reproducible
uint32_t noiseState = 0x9E3779B9u;
// Gives values from -1 to 1. Snare and hats draw from the same state, so adding, removing or
// reordering drum hits changes the noise of the hits after them. The state must not be zero, or it
// would stay zero.
double noise() {
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (noiseState / 4294967295.0) * 2.0 - 1.0;
}

// Band-limited-enough saw: polyBLEP smoothing at the wrap.
double sawBlep(double phase, double dt) {
    double value = 2.0 * phase - 1.0;
    // Expects phase in [0, 1) and dt as the phase step per sample. The plain saw jumps from 1 to
    // -1 at the wrap; within one step on either side this curve bends it so that both ends meet at
    // 0, which softens the aliasing.
    if (phase < dt) {
        double t = phase / dt;
        value -= t + t - t * t - 1.0;
    } else if (phase > 1.0 - dt) {
        double t = (phase - 1.0) / dt;
        value -= t * t + t + t + 1.0;
    }
    return value;
}

// The mix that the renderers add into. Both channels have the same length, and add drops frames
// past the end, so a note's tail may run over without a check by its caller. Sums are not limited
// here; master brings them into range.
struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t frames) : left(frames), right(frames) {}
    void add(size_t i, double l, double r) {
        if (i < left.size()) {
            left[i] += static_cast<float>(l);
            right[i] += static_cast<float>(r);
        }
    }
};

// Chords of the progression, as MIDI notes (A minor: Am F C G, then Dm Am E Am in the bridge).
const int chordRoots[8] = {57, 53, 48, 55, 50, 57, 52, 57};
// Semitones from root to third: 3 makes a minor chord, 4 a major one. With the fifth at 7, root 57
// gives 57, 60, 64.
const int chordThirds[8] = {3, 4, 4, 4, 3, 3, 4, 3};

struct Section {
    double from, to; // bars
    bool pad, bass, kick, hats, snare, arp, bridge;
};

// The arrangement, in bars.
const Section sections[] = {
    {0, 8, true, false, false, false, false, false, false}, // intro: pads alone
    {8, 16, true, true, false, true, false, true, false},   // bass and arpeggio enter
    {16, 32, true, true, true, true, true, true, false},    // the beat
    {32, 40, true, true, false, false, false, true, true},  // breakdown
    {40, 56, true, true, true, true, true, true, true},     // bridge chords, full
    {56, 72, true, true, true, true, true, true, false},    // the main theme again
    {72, 80, true, false, false, true, false, true, false}, // outro
};

// A section includes its first bar and excludes its last, so bar 8 belongs to the second one. From
// bar 80 on the result is null, which the renderers treat as silence.
const Section* sectionAt(double bar) {
    for (const Section& s : sections)
        if (bar >= s.from && bar < s.to) return &s;
    return nullptr;
}

// The chord changes with each bar and repeats after four. Bar 33 with the bridge flag gives 4 + 1
// = 5, the second bridge chord.
int chordAt(double bar, bool bridge) {
    int index = static_cast<int>(bar) % 4;
    return bridge ? 4 + index : index;
}

void renderPads(Stereo& out, double seconds) {
    double lowpass[2] = {0, 0};
    // Spread starting phases keep the six saws from wrapping together at the start. Phases and
    // filter state carry on across chord changes.
    double phases[6] = {0, 0.3, 0.6, 0.1, 0.4, 0.7};
    size_t frames = static_cast<size_t>(seconds * RATE);
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / RATE;
        double bar = t / BAR;
        const Section* s = sectionAt(bar);
        if (!s || !s->pad) continue;
        int chord = chordAt(bar, s->bridge);
        int notes[3] = {chordRoots[chord], chordRoots[chord] + chordThirds[chord], chordRoots[chord] + 7};
        double sum[2] = {0, 0};
        for (int n = 0; n < 6; ++n) {
            // The three chord notes sound an octave up, slightly flat on the left and slightly
            // sharp on the right; the difference between the channels makes the pad wide.
            double hz = midiHz(notes[n % 3] + 12) * (n < 3 ? 0.997 : 1.003);
            double dt = hz / RATE;
            phases[n] += dt;
            // One subtraction is enough, since a step is far below 1, and it keeps the phase in
            // the range sawBlep needs.
            if (phases[n] >= 1.0) phases[n] -= 1.0;
            sum[n < 3 ? 0 : 1] += sawBlep(phases[n], dt);
        }
        // The filter opens slowly across the piece and breathes with each bar.
        double inBar = std::fmod(bar, 1.0);
        // The cutoff has to stay positive: it dips to about 130 Hz in the first bar, and from bar
        // 32 on it moves between 1500 and 2500 Hz.
        double cutoff = 600.0 + 1400.0 * std::min(1.0, bar / 32.0) + 500.0 * std::sin(2 * PI * inBar);
        // Turns the cutoff into the one-pole filter's share per sample, between 0 and 1; 2000 Hz
        // gives about 0.25.
        double a = 1.0 - std::exp(-2 * PI * cutoff / RATE);
        // Each bar rises from zero over its first sixth, a third of a second, so a new chord fades
        // in.
        double swell = std::min(1.0, inBar * 6.0) * (0.8 + 0.2 * std::cos(2 * PI * inBar));
        for (int c = 0; c < 2; ++c) lowpass[c] += a * (sum[c] - lowpass[c]);
        out.add(i, 0.05 * swell * lowpass[0], 0.05 * swell * lowpass[1]);
    }
}

void renderBass(Stereo& out, double seconds) {
    double phase = 0;
    size_t frames = static_cast<size_t>(seconds * RATE);
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / RATE;
        double bar = t / BAR;
        const Section* s = sectionAt(bar);
        if (!s || !s->bass) continue;
        // Position within the current eighth note, from 0 up to 1; step is that eighth's number in
        // the bar, 0 to 7.
        double eighth = std::fmod(t, BEAT / 2) / (BEAT / 2);
        int step = static_cast<int>(std::fmod(t, BAR) / (BEAT / 2));
        int chord = chordAt(bar, s->bridge);
        // Two octaves below the chord's root, with the fourth and eighth steps an octave higher:
        // root 57 plays 33 (55 Hz) and jumps to 45 (110 Hz).
        int note = chordRoots[chord] - 24 + (step == 3 || step == 7 ? 12 : 0);
        // Adding up the phase keeps the wave continuous when the note changes; computing it from t
        // would make it jump.
        phase += midiHz(note) / RATE;
        // The attack takes 1/200 of an eighth, 1.25 ms, to avoid a click; the decay leaves about 5
        // % by the next note.
        double envelope = std::exp(-eighth * 3.0) * std::min(1.0, eighth * 200.0);
        double tone = std::sin(2 * PI * phase) + 0.3 * std::sin(4 * PI * phase);
        out.add(i, 0.16 * envelope * tone, 0.16 * envelope * tone);
    }
}

void renderArp(Stereo& out, double seconds) {
    const int pattern[8] = {0, 7, 12, 7, 3, 12, 7, 15};
    double sixteenth = BEAT / 4;
    int count = static_cast<int>(seconds / sixteenth);
    for (int k = 0; k < count; ++k) {
        double start = k * sixteenth;
        double bar = start / BAR;
        const Section* s = sectionAt(bar);
        if (!s || !s->arp) continue;
        int chord = chordAt(bar, s->bridge);
        int degree = pattern[k % 8];
        // The pattern is written for minor chords. Over a major one its thirds move up a semitone,
        // so 3 becomes 4 and 15 becomes 16.
        if (degree == 3 || degree == 15) degree += chordThirds[chord] - 3;
        double hz = midiHz(chordRoots[chord] + 12 + degree);
        double level = 0.06 * (k % 4 == 0 ? 1.0 : 0.7);
        size_t first = static_cast<size_t>(start * RATE);
        // Longer than the 0.125 s between notes, so neighbours overlap; the envelope has fallen to
        // about 2 % at the cut.
        size_t length = static_cast<size_t>(0.22 * RATE);
        // Swings between 0.15 and 0.85. The two channel weights add up to 1, so no note sits
        // wholly on one side.
        double pan = 0.5 + 0.35 * std::sin(k * 0.37);
        for (size_t j = 0; j < length; ++j) {
            double u = static_cast<double>(j) / RATE;
            double envelope = std::exp(-u * 18.0) * std::min(1.0, u * 400.0);
            double phase = std::fmod(hz * u, 1.0);
            double tone = (phase < 0.5 ? 1.0 : -1.0) * 0.5 + std::sin(2 * PI * hz * u) * 0.5;
            double v = level * envelope * tone;
            out.add(first + j, v * (1.0 - pan), v * pan);
        }
    }
}

void renderDrums(Stereo& out, double seconds) {
    double sixteenth = BEAT / 4;
    int count = static_cast<int>(seconds / sixteenth);
    for (int k = 0; k < count; ++k) {
        double start = k * sixteenth;
        const Section* s = sectionAt(start / BAR);
        if (!s) continue;
        size_t first = static_cast<size_t>(start * RATE);
        int step = k % 16;
        // Sixteenths 0, 8 and 10 are beats one and three and the half beat after three; the
        // snare's 4 and 12 are beats two and four.
        if (s->kick && (step == 0 || step == 8 || step == 10)) {
            double phase = 0;
            for (size_t j = 0; j < static_cast<size_t>(0.35 * RATE); ++j) {
                double u = static_cast<double>(j) / RATE;
                // The pitch falls from 155 Hz towards 45 Hz. Because it changes with each sample,
                // the phase is summed rather than taken as frequency times time.
                phase += (45.0 + 110.0 * std::exp(-u * 30.0)) / RATE;
                double v = 0.45 * std::exp(-u * 9.0) * std::sin(2 * PI * phase);
                out.add(first + j, v, v);
            }
        }
        if (s->snare && (step == 4 || step == 12)) {
            double lowpass = 0;
            for (size_t j = 0; j < static_cast<size_t>(0.25 * RATE); ++j) {
                double u = static_cast<double>(j) / RATE;
                // Averaging with the previous value dulls the noise; the 190 Hz sine below gives
                // the hit its body and dies away sooner.
                lowpass += 0.5 * (noise() - lowpass);
                double v = 0.16 * std::exp(-u * 16.0) * lowpass +
                           0.1 * std::exp(-u * 30.0) * std::sin(2 * PI * 190 * u);
                out.add(first + j, v, v);
            }
        }
        if (s->hats && step % 2 == 0) {
            double previous = 0;
            // Hats play on eighths, with those between the beats twice as loud as those on them.
            double level = step % 4 == 2 ? 0.06 : 0.03;
            for (size_t j = 0; j < static_cast<size_t>(0.06 * RATE); ++j) {
                double u = static_cast<double>(j) / RATE;
                double n = noise();
                double high = n - previous; // crude high-pass
                previous = n;
                double v = level * std::exp(-u * 70.0) * high;
                out.add(first + j, v * 0.8, v);
            }
        }
    }
}

// A stereo echo at three sixteenths, fed back at 35 %.
void addEcho(Stereo& out) {
    // Three sixteenths are 0.375 s, or 16537 frames. A mix no longer than that gets no echo.
    size_t delay = static_cast<size_t>(3 * BEAT / 4 * RATE);
    for (size_t i = delay; i < out.left.size(); ++i) {
        // Each side takes the other's delayed sound, so repeats swap sides. Running forward in
        // place reads frames that already hold echoes, which gives the feedback: 0.35, then about
        // 0.12, and so on.
        out.left[i] += 0.35f * out.right[i - delay];
        out.right[i] += 0.35f * out.left[i - delay];
    }
}

void master(Stereo& out, double seconds) {
    float peak = 0;
    for (size_t i = 0; i < out.left.size(); ++i) {
        double t = static_cast<double>(i) / RATE;
        // Two seconds of fade in and six of fade out, whichever is lower. It is applied after
        // tanh, so fading changes the loudness and not the amount of saturation.
        double fade = std::min(1.0, std::min(t / 2.0, (seconds - t) / 6.0));
        out.left[i] = static_cast<float>(std::tanh(out.left[i] * 1.2) * fade);
        out.right[i] = static_cast<float>(std::tanh(out.right[i] * 1.2) * fade);
        peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    }
    // Scales the loudest sample to 0.89, about 1 dB below full scale. A silent mix keeps a gain of
    // 1 instead of dividing by zero.
    float gain = peak > 0 ? 0.89f / peak : 1.0f;
    for (size_t i = 0; i < out.left.size(); ++i) {
        out.left[i] *= gain;
        out.right[i] *= gain;
    }
}

bool writeOgg(const Stereo& pcm, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, RATE, 0.3f) != 0) return false;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "paper horizon");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number helps keep the output the same from run to run.
    ogg_stream_init(&stream, 1);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // A decoder needs the three headers first and in this order. The flush after them ends their
    // last page, so audio starts on a new one.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    bool ok = true;
    // After a failed write ok stays false and later pages are skipped; encoding still runs to its
    // end and the return value reports the failure.
    auto writePage = [&] {
        ok = ok &&
             std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len) &&
             std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
    };
    while (ogg_stream_flush(&stream, &page)) writePage();

    const size_t chunk = 4096;
    size_t position = 0;
    bool eos = false;
    while (!eos) {
        size_t n = std::min(chunk, pcm.left.size() - position);
        if (n == 0) {
            // Zero samples tell the encoder that the input is over. It then marks its last packet,
            // and the page carrying that mark ends the outer loop.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            std::memcpy(buffer[0], pcm.left.data() + position, n * sizeof(float));
            std::memcpy(buffer[1], pcm.right.data() + position, n * sizeof(float));
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            position += n;
        }
        // One chunk may yield no block or several, so each stage is drained before more samples go
        // in: blocks to packets, packets to pages.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    writePage();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // Released in reverse order of setup, since the block refers to the dsp state and that to the
    // info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Closing flushes buffered data and can fail too. It comes before ok in the test so that the
    // file is closed even after a failed write.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--tempo")) {
        std::printf("%g/%d\n", BPM, BEATS_PER_BAR);
        return 0;
    }
    if (argc != 2 && !(argc == 4 && !std::strcmp(argv[2], "--seconds"))) {
        std::fprintf(stderr, "usage: compose OUT.ogg [--seconds N] | compose --tempo\n");
        return 2;
    }
    double seconds = argc == 4 ? std::atof(argv[3]) : 80 * BAR;
    // Written as a negated range so that NaN is refused as well; text that is not a number reads
    // as 0 and is also refused.
    if (!(seconds > 0 && seconds <= 600)) {
        std::fprintf(stderr, "compose: --seconds must lie in (0, 600]\n");
        return 2;
    }
    Stereo mix(static_cast<size_t>(seconds * RATE));
    renderPads(mix, seconds);
    renderBass(mix, seconds);
    renderArp(mix, seconds);
    // The order matters: the echo works on all that is in the mix so far, pads and bass included,
    // and the drums come after it to stay dry. master goes last because it measures the peak of
    // the whole.
    addEcho(mix);
    renderDrums(mix, seconds);
    master(mix, seconds);
    if (!writeOgg(mix, argv[1])) {
        std::fprintf(stderr, "compose: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
