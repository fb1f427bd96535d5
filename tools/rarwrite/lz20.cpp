#include "tools/rarwrite/lz20.h"

#include "platform/rar/rar_format.h"

#include <bit>
#include <cstring>

namespace {

constexpr int HASH_BITS = 16;
constexpr uint32_t WINDOW_MASK = RAR_WINDOW_SIZE - 1;
constexpr uint32_t MAX_DISTANCE = RAR_WINDOW_SIZE - 1;
constexpr uint32_t MAX_LENGTH = 257; // codable both as a new and as an old-distance match
constexpr uint32_t GOOD_ENOUGH = 64; // stop searching the chain at this length

inline uint32_t hash3(const uint8_t* p) {
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

// Common prefix of a and b, at most limit bytes; eight bytes per step while they last.
inline uint32_t matchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (uint64_t diff = x ^ y) {
            int bit =
                std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return n + static_cast<uint32_t>(bit) / 8;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

struct candidatet {
    uint32_t length = 0;
    uint32_t distance = 0;
    int oldIndex = -1; // >= 0: one of the remembered distances
    // Rough bit cost saved over literals, to compare candidates of different kinds.
    int score() const {
        if (length == 0) return 0;
        int cost = oldIndex >= 0 ? 8
                                 : 10 + (distance > 256 ? 6 : 0) + (distance > 8192 ? 6 : 0) +
                                       (distance > 65536 ? 4 : 0);
        return static_cast<int>(length) * 8 - cost;
    }
};

struct searcht {
    rarwrite_lz20t* lz;
    const uint8_t* data;
    size_t end;
};

void insert(searcht* s, size_t pos) {
    if (pos + 3 > s->end) return;
    uint32_t h = hash3(s->data + pos);
    s->lz->chain[pos & WINDOW_MASK] = s->lz->head[h];
    s->lz->head[h] = static_cast<uint32_t>(pos + 1);
}

// The best match at pos (not yet inserted), among the remembered distances and the hash chain.
candidatet findMatch(searcht* s, size_t pos) {
    candidatet best;
    size_t available = s->end - pos;
    if (available < 2) return best;
    uint32_t limit = available < MAX_LENGTH ? static_cast<uint32_t>(available) : MAX_LENGTH;
    const uint8_t* here = s->data + pos;
    rarwrite_lz20t* lz = s->lz;

    for (int i = 0; i < 4; ++i) {
        uint32_t distance = lz->oldDist[(lz->oldDistPtr - 1 - i) & 3];
        if (distance == 0 || distance > pos) continue;
        uint32_t length = matchLength(here, here - distance, limit);
        if (length < 2 + static_cast<uint32_t>(rar20_oldMatchBonus(distance))) continue;
        candidatet c{length, distance, i};
        if (c.score() > best.score()) best = c;
    }

    if (available >= 3) {
        uint32_t next = lz->head[hash3(here)];
        for (int steps = lz->maxChain; next && steps > 0; --steps) {
            size_t candidate = next - 1;
            uint32_t distance = static_cast<uint32_t>(pos - candidate);
            if (distance > MAX_DISTANCE) break;
            if (best.length >= limit) break;
            // A candidate can only win if it also matches the byte where the best one stops.
            if (here[best.length] == s->data[candidate + best.length]) {
                uint32_t length = matchLength(here, s->data + candidate, limit);
                if (length >= 3 + static_cast<uint32_t>(rar20_matchBonus(distance))) {
                    candidatet c{length, distance, -1};
                    if (c.score() > best.score()) best = c;
                    if (length >= GOOD_ENOUGH) break;
                }
            }
            uint32_t previous = lz->chain[candidate & WINDOW_MASK];
            if (previous >= next) break; // the slot was reused by a newer position
            next = previous;
        }
    }
    return best;
}

// Records a match as the decoder will: its distance becomes the most recent one.
void remember(rarwrite_lz20t* lz, uint32_t distance) {
    lz->oldDist[lz->oldDistPtr++ & 3] = distance;
    lz->oldDistPtr &= 3;
}

} // namespace

void rarwrite_lz20Init(rarwrite_lz20t* lz, int maxChain) {
    lz->head.assign(size_t{1} << HASH_BITS, 0);
    lz->chain.assign(RAR_WINDOW_SIZE, 0);
    for (uint32_t& d : lz->oldDist) d = 0;
    lz->oldDistPtr = 0;
    lz->maxChain = maxChain;
}

void rarwrite_lz20Tokenize(rarwrite_lz20t* lz, const uint8_t* data, size_t start, size_t end,
                           std::vector<rarwrite_tokent>& tokens) {
    searcht s{lz, data, end};
    size_t pos = start;
    candidatet current = findMatch(&s, pos);
    while (pos < end) {
        if (current.length == 0 || current.score() <= 0) {
            tokens.push_back({0, data[pos], RARWRITE_LITERAL, 0});
            insert(&s, pos);
            pos++;
            current = findMatch(&s, pos);
            continue;
        }
        // Lazy step: a better match one byte later wins over this one (a long one is kept as it is).
        insert(&s, pos);
        candidatet next = current.length < GOOD_ENOUGH ? findMatch(&s, pos + 1) : candidatet{};
        if (next.score() > current.score() + 8) {
            tokens.push_back({0, data[pos], RARWRITE_LITERAL, 0});
            pos++;
            current = next;
            continue;
        }
        if (current.oldIndex >= 0) {
            tokens.push_back({current.distance, static_cast<uint16_t>(current.length), RARWRITE_OLD,
                              static_cast<uint8_t>(current.oldIndex)});
        } else {
            tokens.push_back({current.distance, static_cast<uint16_t>(current.length), RARWRITE_MATCH, 0});
        }
        remember(lz, current.distance);
        for (size_t i = 1; i < current.length; ++i) insert(&s, pos + i);
        pos += current.length;
        current = findMatch(&s, pos);
    }
}
