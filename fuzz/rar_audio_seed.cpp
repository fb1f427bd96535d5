// Writes a RAR 2.0 archive with what the project's own writer never emits, so that the archive fuzz
// target starts from a valid one: 8-bit two-channel samples through audio blocks of 2, 4 (lengths
// kept from the block before) and 1 channels and LZ blocks of literals, in a solid stream whose
// members begin with a switch of codes; a block that is not a member; a member header with 64-bit
// sizes.
//     rar_audio_seed OUTPUT
#include "platform/rar/rar_format.h"
#include "tools/rarwrite/bits.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bitwritert = rarwrite_bitwritert;
using codet = rarwrite_codet;

// The decoder's predictor run forwards: each sample is coded as the difference between the guess
// and the byte, and the state then moves exactly as the decoder's does.
struct channelt {
    int byteCount, d[4], lastDelta, lastChar, k[5];
    uint32_t dif[11];
};

struct predictort {
    channelt channel[RAR20_MAX_CHANNELS] = {};
    int channelDelta = 0, current = 0, channels = 1;
};

int codeSample(predictort& p, uint8_t byte) {
    channelt& v = p.channel[p.current];
    v.byteCount++;
    v.d[3] = v.d[2];
    v.d[2] = v.d[1];
    v.d[1] = v.lastDelta - v.d[0];
    v.d[0] = v.lastDelta;
    int predicted = 8 * v.lastChar + v.k[0] * v.d[0] + v.k[1] * v.d[1] + v.k[2] * v.d[2] + v.k[3] * v.d[3] +
                    v.k[4] * p.channelDelta;
    int delta = ((predicted >> 3) - byte) & 0xff;
    int e = static_cast<int8_t>(delta) * 8;
    const int candidates[5] = {v.d[0], v.d[1], v.d[2], v.d[3], p.channelDelta};
    v.dif[0] += static_cast<uint32_t>(std::abs(e));
    for (int i = 0; i < 5; ++i) {
        v.dif[1 + 2 * i] += static_cast<uint32_t>(std::abs(e - candidates[i]));
        v.dif[2 + 2 * i] += static_cast<uint32_t>(std::abs(e + candidates[i]));
    }
    p.channelDelta = v.lastDelta = static_cast<int8_t>(byte - v.lastChar);
    v.lastChar = byte;
    if ((v.byteCount & 0x1f) == 0) {
        uint32_t minDif = v.dif[0];
        int best = 0;
        v.dif[0] = 0;
        for (int i = 1; i < 11; ++i) {
            if (v.dif[i] < minDif) minDif = v.dif[i], best = i;
            v.dif[i] = 0;
        }
        if (best > 0) {
            int& k = v.k[(best - 1) / 2];
            if (best & 1) {
                if (k >= -16) k--;
            } else if (k < 16) {
                k++;
            }
        }
    }
    if (++p.current == p.channels) p.current = 0;
    return delta;
}

struct blockt {
    int channels;   // 0: an LZ block of literals
    bool keep;      // lengths coded as changes to the previous block's
    size_t samples; // bytes the block codes
};

struct encodert {
    bitwritert out;
    predictort predictor;
    std::vector<uint8_t> oldTable;
    std::vector<codet> codes; // the block in force: one per channel, or the LZ main code
    bool audio = false;
    int switchChannel = 0; // whose code carries the switch to the next block

    // The table block: flags, the length code's lengths, then every symbol length coded with it.
    void putTable(const blockt& block, const std::vector<uint8_t>& table) {
        out.put(block.channels > 0, 1);
        out.put(block.keep, 1);
        if (block.channels > 0) out.put(static_cast<uint32_t>(block.channels - 1), 2);
        std::vector<uint8_t> coded(table.size());
        for (size_t i = 0; i < table.size(); ++i)
            coded[i] = static_cast<uint8_t>((table[i] - (block.keep ? oldTable[i] : 0)) & 15);
        std::vector<uint32_t> frequencies(RAR20_BC);
        for (uint8_t c : coded) frequencies[c]++;
        codet lengthCode = rarwrite_makeCode(frequencies, RAR20_MAX_CODE_BITS);
        for (uint8_t length : lengthCode.lengths) out.put(length, 4);
        for (uint8_t c : coded) lengthCode.put(out, c);
        oldTable.assign(RAR20_TABLE_MAX, 0);
        std::copy(table.begin(), table.end(), oldTable.begin());
    }

    std::vector<int> pending, pendingChannel; // the samples of the block just opened

    // Codes the switch into the block and its table; the codes hold the switch symbol when another
    // block follows. putSamples then codes its bytes.
    void open(const blockt& block, const uint8_t* bytes, bool more) {
        const int channels = block.channels;
        std::vector<int> symbols(block.samples), channelOf(block.samples);
        predictort trial = predictor;
        if (channels > 0) {
            trial.channels = channels;
            if (trial.current >= channels) trial.current = 0;
        }
        for (size_t i = 0; i < block.samples; ++i) {
            channelOf[i] = trial.current;
            symbols[i] = channels > 0 ? codeSample(trial, bytes[i]) : bytes[i];
        }
        // The switch into this block is coded with the codes of the one before.
        if (!codes.empty())
            codes[audio ? switchChannel : 0].put(out, audio ? RAR20_AUDIO_NEW_TABLE : RAR20_SYM_NEW_TABLE);

        std::vector<uint8_t> table;
        std::vector<codet> next;
        if (channels > 0) {
            std::vector<std::vector<uint32_t>> frequencies(channels, std::vector<uint32_t>(RAR20_MC));
            for (size_t i = 0; i < block.samples; ++i) frequencies[channelOf[i]][symbols[i]]++;
            if (more) frequencies[trial.current][RAR20_AUDIO_NEW_TABLE]++;
            for (auto& f : frequencies) {
                next.push_back(rarwrite_makeCode(f, RAR20_MAX_CODE_BITS));
                table.insert(table.end(), next.back().lengths.begin(), next.back().lengths.end());
            }
        } else {
            std::vector<uint32_t> main(RAR20_NC);
            for (int s : symbols) main[s]++;
            if (more) main[RAR20_SYM_NEW_TABLE]++;
            next.push_back(rarwrite_makeCode(main, RAR20_MAX_CODE_BITS));
            table = next[0].lengths;
            std::vector<uint32_t> dist(RAR20_DC), rep(RAR20_RC);
            for (const auto* f : {&dist, &rep}) {
                codet unused = rarwrite_makeCode(*f, RAR20_MAX_CODE_BITS);
                table.insert(table.end(), unused.lengths.begin(), unused.lengths.end());
            }
        }
        putTable(block, table);
        codes = std::move(next);
        audio = channels > 0;
        predictor = trial;
        switchChannel = trial.current;
        pending = std::move(symbols);
        pendingChannel = std::move(channelOf);
    }

    void putSamples() {
        for (size_t i = 0; i < pending.size(); ++i) codes[audio ? pendingChannel[i] : 0].put(out, pending[i]);
    }
};

void putHeader(std::vector<uint8_t>& out, const std::vector<uint8_t>& body) {
    rarwrite_put16(out, crc32(0, body.data(), static_cast<uInt>(body.size())) & 0xffff);
    out.insert(out.end(), body.begin(), body.end());
}

// A member header and its data. flags: RAR_FILE_SOLID, and RAR_FILE_LARGE for the 64-bit sizes.
void putMember(std::vector<uint8_t>& out, const std::string& name, const std::vector<uint8_t>& data,
               const std::vector<uint8_t>& packed, uint16_t flags, uint8_t method) {
    const bool large = flags & RAR_FILE_LARGE;
    std::vector<uint8_t> body{RAR_BLOCK_FILE};
    rarwrite_put16(body, RAR_LONG_BLOCK | RAR_FILE_DICT_1M | flags);
    rarwrite_put16(body, static_cast<uint32_t>(RAR_FILE_HEADER_SIZE + (large ? 8 : 0) + name.size()));
    rarwrite_put32(body, static_cast<uint32_t>(packed.size()));
    rarwrite_put32(body, static_cast<uint32_t>(data.size()));
    body.push_back(RAR_HOST_WIN32);
    rarwrite_put32(body, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
    rarwrite_put32(body, 0x00210000); // 1980-01-01
    body.push_back(RAR_MAX_VERSION);
    body.push_back(method);
    rarwrite_put16(body, static_cast<uint32_t>(name.size()));
    rarwrite_put32(body, 0x20);
    if (large)
        rarwrite_put32(body, 0), rarwrite_put32(body, 0); // high halves of the packed and unpacked sizes
    body.insert(body.end(), name.begin(), name.end());
    putHeader(out, body);
    out.insert(out.end(), packed.begin(), packed.end());
}

// Two channels of 8-bit unsigned samples: tones of different pitch with a little ripple.
std::vector<uint8_t> samples(size_t frames, double pitch) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i);
        out.push_back(static_cast<uint8_t>(128 + 90 * std::sin(t * pitch) + 6 * std::sin(t * 1.7)));
        out.push_back(static_cast<uint8_t>(128 + 60 * std::sin(t * pitch * 1.5 + 1)));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rar_audio_seed OUTPUT\n");
        return 2;
    }
    // Members 1 to 4 are one solid stream; members 2, 3 and 4 begin with a switch (from audio to
    // audio, from audio to LZ, from LZ to audio).
    struct partt {
        int member;
        blockt block;
    };
    const partt parts[] = {{0, {2, false, 1500}}, {0, {4, true, 1000}}, {0, {0, false, 300}},
                           {0, {1, false, 500}},  {1, {2, false, 500}}, {2, {0, false, 300}},
                           {3, {2, false, 400}}};
    const std::vector<uint8_t> tones = samples(2200, 0.05);
    std::vector<std::vector<uint8_t>> data(4), packed;
    encodert coder;
    size_t at = 0;
    for (size_t i = 0; i < std::size(parts); ++i) {
        const partt& part = parts[i];
        const uint8_t* bytes = tones.data() + at;
        if (part.member > 0 && data[part.member].empty()) packed.push_back(coder.out.take());
        coder.open(part.block, bytes, i + 1 < std::size(parts));
        coder.putSamples();
        data[part.member].insert(data[part.member].end(), bytes, bytes + part.block.samples);
        at += part.block.samples;
    }
    packed.push_back(coder.out.take());

    std::vector<uint8_t> archive(std::begin(RAR_MARKER), std::end(RAR_MARKER));
    std::vector<uint8_t> header{RAR_BLOCK_MAIN};
    rarwrite_put16(header, RAR_MAIN_SOLID);
    rarwrite_put16(header, RAR_MAIN_HEADER_SIZE);
    rarwrite_put16(header, 0);
    rarwrite_put32(header, 0);
    putHeader(archive, header);
    // Before the stream: a block that is not a member, carrying data to skip, and a stored member
    // with 64-bit sizes.
    std::vector<uint8_t> other{0x7a};
    rarwrite_put16(other, RAR_LONG_BLOCK);
    rarwrite_put16(other, 11);
    rarwrite_put32(other, 4);
    putHeader(archive, other);
    archive.insert(archive.end(), 4, 0);
    const std::string note = "audio blocks";
    putMember(archive, "data\\note.txt", {note.begin(), note.end()}, {note.begin(), note.end()},
              RAR_FILE_LARGE, RAR_METHOD_STORE);
    for (size_t m = 0; m < data.size(); ++m)
        putMember(archive, "data\\tone" + std::to_string(m + 1) + ".raw", data[m], packed[m],
                  m > 0 ? RAR_FILE_SOLID : 0, RAR_METHOD_NORMAL);

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    if (!out) {
        std::fprintf(stderr, "rar_audio_seed: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
