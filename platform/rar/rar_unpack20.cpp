/*
 * Expands one member's packed bits into a circular window and passes the result to the caller's
 * sink. Each call wraps the lasting state in a short-lived record holding the bit reader and the
 * member's bounds. The Huffman tables must exist before the main loop decodes its first symbol.
 * The loop then advances the stream position by literals, matches or audio samples while flushing
 * trails behind it. After the last byte, a pending table switch is read ahead so that a solid
 * successor can start directly with data.
 */
#include "platform/rar/rar_unpack20.h"

#include <cstdlib>
#include <cstring>

namespace {

// Masking gives the index because the window size is a power of two: stream position 1,048,577
// lands at index 1.
constexpr uint32_t WINDOW_MASK = RAR_WINDOW_SIZE - 1;
// Flushed bytes must never be overwritten before they are handed out; one step writes at most
// 260 bytes, so flushing at half a window keeps a wide margin.
constexpr uint64_t FLUSH_AT = RAR_WINDOW_SIZE / 2;

struct decodert {
    rar_unpack20t* s;
    rar_bitreadert in;
    uint64_t flushed; // stream position up to which bytes went to the sink
    uint64_t end;     // stream position where this member ends
    rar_sinkt sink;
};

// The memset would also wipe the caller's window pointer, so it is saved around it. Old window
// bytes stay, but position 0 makes copyString reject any distance that reaches them.
void resetState(rar_unpack20t* s) {
    uint8_t* window = s->window;
    std::memset(s, 0, sizeof *s);
    s->window = window;
    s->channels = 1;
}

void flush(decodert* d) {
    uint64_t from = d->flushed;
    uint64_t to = d->s->position < d->end ? d->s->position : d->end;
    if (to <= from) return;
    if (d->sink.write) {
        uint32_t start = static_cast<uint32_t>(from & WINDOW_MASK);
        uint64_t count = to - from;
        // A range crossing the window's end goes out in two pieces: 1000 bytes from index
        // 1,048,000 become 576 bytes there and 424 from index 0.
        uint64_t first = count < RAR_WINDOW_SIZE - start ? count : RAR_WINDOW_SIZE - start;
        d->sink.write(d->sink.context, d->s->window + start, first);
        if (count > first) d->sink.write(d->sink.context, d->s->window, count - first);
    }
    d->flushed = to;
}

// Reads a table block: the kind of block, the length code, then the symbol lengths as deltas to the
// previous table (or to zeros when the block says so).
bool readTables(decodert* d) {
    rar_unpack20t* s = d->s;
    rar_bitreadert* in = &d->in;
    // One peek covers all four flag bits, but an LZ block consumes two of them; the next two
    // already belong to its first length.
    uint32_t bits = rar_bitsPeek16(in);
    s->audioBlock = (bits & 0x8000) != 0;
    if (!(bits & 0x4000)) std::memset(s->oldTable, 0, sizeof s->oldTable);
    rar_bitsSkip(in, 2);
    int tableSize;
    if (s->audioBlock) {
        s->channels = static_cast<int>((bits >> 12) & 3) + 1;
        // The new block may have fewer channels than the last, which would leave the current index
        // without a code.
        if (s->currentChannel >= s->channels) s->currentChannel = 0;
        rar_bitsSkip(in, 2);
        tableSize = RAR20_MC * s->channels;
    } else {
        tableSize = RAR20_NC + RAR20_DC + RAR20_RC;
    }

    uint8_t lengthLengths[RAR20_BC];
    for (uint8_t& length : lengthLengths) length = static_cast<uint8_t>(rar_bitsRead(in, 4));
    rar_huffmant lengthCode;
    if (!rar_huffmanBuild(&lengthCode, lengthLengths, RAR20_BC)) return false;

    uint8_t table[RAR20_TABLE_MAX] = {};
    for (int i = 0; i < tableSize;) {
        // Past the end the reader supplies zero bits, which could still decode as plausible
        // lengths.
        if (rar_bitsOverrun(in)) return false;
        int number = rar_huffmanDecode(&lengthCode, in);
        if (number < 0) return false;
        if (number < 16) {
            // Deltas wrap modulo 16, so 15 means one less: an old length of 5 gives (15 + 5) & 15
            // = 4.
            table[i] = static_cast<uint8_t>((number + s->oldTable[i]) & 15);
            i++;
        } else if (number == 16) {
            if (i == 0) return false; // nothing to repeat
            int count = static_cast<int>(rar_bitsRead(in, 2)) + 3;
            // Repeats the new length just stored, not a delta. Runs are cut at the table's end,
            // since a count may exceed the entries left.
            for (; count > 0 && i < tableSize; --count, ++i) table[i] = table[i - 1];
        } else {
            int count = number == 17 ? static_cast<int>(rar_bitsRead(in, 3)) + 3
                                     : static_cast<int>(rar_bitsRead(in, 7)) + 11;
            for (; count > 0 && i < tableSize; --count, ++i) table[i] = 0;
        }
    }
    if (rar_bitsOverrun(in)) return false;

    if (s->audioBlock) {
        for (int channel = 0; channel < s->channels; ++channel)
            if (!rar_huffmanBuild(&s->audioCode[channel], table + channel * RAR20_MC, RAR20_MC)) return false;
    } else {
        if (!rar_huffmanBuild(&s->mainCode, table, RAR20_NC) ||
            !rar_huffmanBuild(&s->distCode, table + RAR20_NC, RAR20_DC) ||
            !rar_huffmanBuild(&s->repCode, table + RAR20_NC + RAR20_DC, RAR20_RC))
            return false;
    }
    // Lengths become the base for the next block's deltas after all codes have been built; a
    // rejected table leaves this base alone.
    std::memcpy(s->oldTable, table, tableSize);
    s->tablesRead = true;
    return true;
}

// Copies length bytes from distance back; remembers the distance among the last four.
rar_unpackresult copyString(decodert* d, uint32_t length, uint32_t distance) {
    rar_unpack20t* s = d->s;
    // The ring is updated before the checks, so a repeat counts as a new entry too. The stored
    // length is the full one, before it is cut at the member's end.
    s->oldDist[s->oldDistPtr++ & 3] = distance;
    s->oldDistPtr &= 3;
    s->lastDist = distance;
    s->lastLength = length;
    // In a fresh state a repeat symbol before any match arrives with length 0 and distance 0; it
    // yields nothing instead of a distance error.
    if (length == 0) return RAR_UNPACK_OK;
    if (distance == 0 || distance > s->position || distance > RAR_WINDOW_SIZE) return RAR_UNPACK_BAD_DISTANCE;
    if (length > d->end - s->position) length = static_cast<uint32_t>(d->end - s->position);
    uint8_t* window = s->window;
    uint32_t to = static_cast<uint32_t>(s->position & WINDOW_MASK);
    // Unsigned wraparound plus the mask handles a source behind index 0: to 10 and distance 20
    // give 1,048,566.
    uint32_t from = (to - distance) & WINDOW_MASK;
    s->position += length;
    if (to + length <= RAR_WINDOW_SIZE && from + length <= RAR_WINDOW_SIZE) {
        // Byte by byte on purpose: a match may overlap the bytes it produces.
        uint8_t* out = window + to;
        const uint8_t* src = window + from;
        for (uint32_t i = 0; i < length; ++i) out[i] = src[i];
    } else {
        for (uint32_t i = 0; i < length; ++i) {
            window[to] = window[from];
            to = (to + 1) & WINDOW_MASK;
            from = (from + 1) & WINDOW_MASK;
        }
    }
    return RAR_UNPACK_OK;
}

// Reads extra bits and adds them to base.
inline uint32_t withExtra(rar_bitreadert* in, uint32_t base, int bits) {
    return base + rar_bitsRead(in, bits);
}

// One audio sample: the predictor guesses the byte from the channel's last deltas and the previous
// channel's delta (weights K1..K5, fixed point, 3 fraction bits); the stream codes guess - byte.
// Every 32 samples the weight whose alternative value would have given the smallest error moves one
// step toward it.
uint8_t decodeAudio(rar_unpack20t* s, int delta) {
    rar_audiochannelt* v = &s->audio[s->currentChannel];
    v->byteCount++;
    v->d[3] = v->d[2];
    v->d[2] = v->d[1];
    // Entry 1 holds the change between the last two deltas, entries 2 and 3 older changes. It must
    // be computed before entry 0 is overwritten.
    v->d[1] = v->lastDelta - v->d[0];
    v->d[0] = v->lastDelta;
    // With lastChar 100, first weight 8, d[0] 3 and the other terms zero, the sum is 824, the
    // guess 103, and a coded delta of 2 yields 101.
    int predicted = 8 * v->lastChar + v->k[0] * v->d[0] + v->k[1] * v->d[1] + v->k[2] * v->d[2] +
                    v->k[3] * v->d[3] + v->k[4] * s->channelDelta;
    predicted = (predicted >> 3) & 0xff;
    int ch = (predicted - delta) & 0xff;

    // The coded error is scaled by 8 to match the weights: one step of a weight shifts the sum by
    // its input, so e minus or plus that input is the error after lowering or raising it.
    int e = static_cast<int8_t>(delta) * 8;
    const int candidates[5] = {v->d[0], v->d[1], v->d[2], v->d[3], s->channelDelta};
    v->dif[0] += static_cast<uint32_t>(std::abs(e));
    for (int i = 0; i < 5; ++i) {
        v->dif[1 + 2 * i] += static_cast<uint32_t>(std::abs(e - candidates[i]));
        v->dif[2 + 2 * i] += static_cast<uint32_t>(std::abs(e + candidates[i]));
    }
    // The difference wraps to signed 8 bits: going from 250 to 2 counts as +8. The shared delta is
    // replaced after its old value has served this sample.
    s->channelDelta = v->lastDelta = static_cast<int8_t>(ch - v->lastChar);
    v->lastChar = ch;

    if ((v->byteCount & 0x1f) == 0) {
        uint32_t minDif = v->dif[0];
        int best = 0;
        v->dif[0] = 0;
        for (int i = 1; i < 11; ++i) {
            // Strict comparison keeps the weights unchanged when no alternative beats the current
            // error.
            if (v->dif[i] < minDif) {
                minDif = v->dif[i];
                best = i;
            }
            v->dif[i] = 0;
        }
        if (best > 0) {
            // Odd indexes lower a weight and even ones raise it; 3 and 4 both select k[1].
            int& k = v->k[(best - 1) / 2];
            if (best & 1) {
                // The test precedes the step, so a weight of -16 can still fall to -17.
                if (k >= -16) k--;
            } else {
                if (k < 16) k++;
            }
        }
    }
    return static_cast<uint8_t>(ch);
}

rar_unpackresult decodeLoop(decodert* d) {
    rar_unpack20t* s = d->s;
    rar_bitreadert* in = &d->in;
    uint8_t* window = s->window;
    while (s->position < d->end) {
        if (s->position - d->flushed >= FLUSH_AT) flush(d);
        if (rar_bitsOverrun(in)) return RAR_UNPACK_TRUNCATED;

        if (s->audioBlock) {
            int number = rar_huffmanDecode(&s->audioCode[s->currentChannel], in);
            if (number < 0) return RAR_UNPACK_BAD_CODE;
            if (number == RAR20_AUDIO_NEW_TABLE) {
                if (!readTables(d)) return RAR_UNPACK_BAD_TABLE;
                // Back to the top without output, because the new block may be of the other kind.
                continue;
            }
            window[s->position++ & WINDOW_MASK] = decodeAudio(s, number);
            // Channels take turns byte by byte, and the turn carries over into a solid successor.
            if (++s->currentChannel == s->channels) s->currentChannel = 0;
            continue;
        }

        int number = rar_huffmanDecode(&s->mainCode, in);
        if (number < 0) return RAR_UNPACK_BAD_CODE;
        if (number < 256) {
            window[s->position++ & WINDOW_MASK] = static_cast<uint8_t>(number);
            continue;
        }
        rar_unpackresult result;
        if (number >= RAR20_SYM_MATCH) {
            int slot = number - RAR20_SYM_MATCH;
            // Symbol 278 is slot 8: base 8 + 3 plus one extra bit, so 11 or 12 before the distance
            // bonus.
            uint32_t length = withExtra(in, RAR20_LDECODE[slot] + 3, RAR20_LBITS[slot]);
            int distSlot = rar_huffmanDecode(&s->distCode, in);
            if (distSlot < 0) return RAR_UNPACK_BAD_CODE;
            uint32_t distance = withExtra(in, RAR20_DDECODE[distSlot] + 1, RAR20_DBITS[distSlot]);
            result = copyString(d, length + rar20_matchBonus(distance), distance);
        } else if (number == RAR20_SYM_NEW_TABLE) {
            if (!readTables(d)) return RAR_UNPACK_BAD_TABLE;
            continue;
        } else if (number == RAR20_SYM_REPEAT_LAST) {
            result = copyString(d, s->lastLength, s->lastDist);
        } else if (number < RAR20_SYM_SHORT_DIST) {
            // The pointer names the slot to be written next, so 257 picks the newest distance and
            // 260 the oldest. With pointer 1, symbol 259 reads (1 - 3) & 3 = slot 2.
            uint32_t distance = s->oldDist[(s->oldDistPtr - (number - RAR20_SYM_REPEAT_LAST)) & 3];
            int slot = rar_huffmanDecode(&s->repCode, in);
            if (slot < 0) return RAR_UNPACK_BAD_CODE;
            uint32_t length = withExtra(in, RAR20_LDECODE[slot] + 2, RAR20_LBITS[slot]);
            result = copyString(d, length + rar20_oldMatchBonus(distance), distance);
        } else {
            int slot = number - RAR20_SYM_SHORT_DIST;
            uint32_t distance = withExtra(in, RAR20_SDDECODE[slot] + 1, RAR20_SDBITS[slot]);
            result = copyString(d, 2, distance);
        }
        if (result != RAR_UNPACK_OK) return result;
    }
    // The last symbol may have completed the member with padding bits, which still counts as
    // truncated.
    return rar_bitsOverrun(in) ? RAR_UNPACK_TRUNCATED : RAR_UNPACK_OK;
}

// A member may end with a table switch that belongs to the next member of a solid stream.
void readLastTables(decodert* d) {
    rar_unpack20t* s = d->s;
    // Requires five bytes from the reader's current byte on: with 100 packed bytes, 760 consumed
    // bits pass and 768 do not.
    if (d->in.size < rar_bitsConsumed(&d->in) / 8 + 5) return;
    if (s->audioBlock) {
        if (rar_huffmanDecode(&s->audioCode[s->currentChannel], &d->in) == RAR20_AUDIO_NEW_TABLE)
            readTables(d);
    } else if (rar_huffmanDecode(&s->mainCode, &d->in) == RAR20_SYM_NEW_TABLE) {
        readTables(d);
    }
}

} // namespace

rar_unpackresult rar_unpack20(rar_unpack20t* state, const uint8_t* packed, size_t packedSize,
                              uint64_t unpackedSize, bool solid, rar_sinkt sink) {
    if (!solid) resetState(state);
    decodert d;
    d.s = state;
    rar_bitsInit(&d.in, packed, packedSize);
    // Starting at the current position keeps earlier members' bytes in the window from being
    // handed out again.
    d.flushed = state->position;
    d.end = state->position + unpackedSize;
    d.sink = sink;
    // Comes after the reset, so an empty non-solid member still clears the state for whatever
    // follows.
    if (unpackedSize == 0) return RAR_UNPACK_OK;
    if ((!solid || !state->tablesRead) && !readTables(&d)) {
        // Makes a following solid member read its own tables rather than decode with half-updated
        // codes.
        state->tablesRead = false;
        return RAR_UNPACK_BAD_TABLE;
    }
    rar_unpackresult result = decodeLoop(&d);
    if (result != RAR_UNPACK_OK) {
        // Whatever follows cannot trust this state.
        state->tablesRead = false;
        return result;
    }
    // Hands out the tail the loop left behind. On an error this is skipped, so the sink keeps just
    // the pieces flushed earlier.
    flush(&d);
    readLastTables(&d);
    return RAR_UNPACK_OK;
}
