/*
 * Turns the match finder's tokens into RAR 2.0 LZ blocks with Huffman codes. The members' tokens
 * are joined and cut into blocks, buildCodes counts the symbols of each block, and a second pass
 * writes its table and tokens. codeToken serves both passes, so the counts agree with what is
 * written. The bit writer is emptied at the end of a member, while the codes in force carry on
 * into the next one.
 */
#include "tools/rarwrite/encode20.h"

#include "platform/rar/rar_format.h"
#include "tools/rarwrite/bits.h"

#include <algorithm>

namespace {

constexpr size_t BLOCK_TOKENS = 1 << 16;
constexpr int TABLE_SIZE = RAR20_NC + RAR20_DC + RAR20_RC;
using bitwritert = rarwrite_bitwritert;
using codet = rarwrite_codet;

// Slot of a value in a base table: the last slot whose base is <= value.
template <size_t N, typename T> int slotOf(const T (&bases)[N], uint32_t value) {
    // upper_bound finds the first base above value, and the one before it is the slot. With bases
    // 0, 1, 2, 4 the value 3 gives slot 2, leaving an extra of 1. A value below the first base
    // would give -1.
    return static_cast<int>(std::upper_bound(bases, bases + N, value) - bases) - 1;
}

struct codedt { // a token in symbols
    int mainSymbol;
    int lengthSlot = -1; // length slot extra bits (new or old-distance match)
    uint32_t lengthExtra = 0;
    int distSlot = -1;
    uint32_t distExtra = 0;
};

codedt codeToken(const rarwrite_tokent& t) {
    codedt c{};
    if (t.kind == RARWRITE_LITERAL) {
        // A literal token carries its byte in the length field.
        c.mainSymbol = t.length;
        return c;
    }
    uint32_t length;
    if (t.kind == RARWRITE_OLD) {
        c.mainSymbol = RAR20_SYM_OLD_DIST + t.oldIndex;
        // The bonus depends on the distance, so an old-distance token must carry its actual
        // distance besides oldIndex. The length must be at least 2 plus the bonus, or the unsigned
        // subtraction wraps.
        length = t.length - 2 - rar20_oldMatchBonus(t.distance);
    } else {
        length = t.length - 3 - rar20_matchBonus(t.distance);
        // Distances are coded from 0, so distance 1 looks up the value 0.
        c.distSlot = slotOf(RAR20_DDECODE, t.distance - 1);
        c.distExtra = t.distance - 1 - RAR20_DDECODE[c.distSlot];
    }
    c.lengthSlot = slotOf(RAR20_LDECODE, length);
    c.lengthExtra = length - RAR20_LDECODE[c.lengthSlot];
    // A new match has its length slot inside the main symbol; an old-distance match sends the slot
    // separately through the rep code.
    if (t.kind == RARWRITE_MATCH) c.mainSymbol = RAR20_SYM_MATCH + c.lengthSlot;
    return c;
}

struct blockt {
    size_t begin, end; // token range
    codet main, dist, rep;
};

void buildCodes(blockt& block, const std::vector<rarwrite_tokent>& tokens, bool announcesNext) {
    std::vector<uint32_t> main(RAR20_NC), dist(RAR20_DC), rep(RAR20_RC);
    for (size_t i = block.begin; i < block.end; ++i) {
        codedt c = codeToken(tokens[i]);
        main[c.mainSymbol]++;
        if (c.distSlot >= 0) dist[c.distSlot]++;
        if (tokens[i].kind == RARWRITE_OLD) rep[c.lengthSlot]++;
    }
    // The switch to the next block is written with this block's main code, so its symbol must be
    // counted here to get a code.
    if (announcesNext) main[RAR20_SYM_NEW_TABLE]++;
    block.main = rarwrite_makeCode(main, RAR20_MAX_CODE_BITS);
    block.dist = rarwrite_makeCode(dist, RAR20_MAX_CODE_BITS);
    block.rep = rarwrite_makeCode(rep, RAR20_MAX_CODE_BITS);
}

// Symbol lengths as the table block codes them: 0-15 as they are (the previous table is not
// kept), runs of zeros as 17 (3-10) or 18 (11-138), repeats of the previous length as 16 (3-6).
struct lengthsymt {
    int symbol;
    uint32_t extra;
    int extraBits;
};

std::vector<lengthsymt> runLengths(const std::vector<uint8_t>& table) {
    std::vector<lengthsymt> out;
    size_t i = 0;
    while (i < table.size()) {
        size_t run = 1;
        while (i + run < table.size() && table[i + run] == table[i]) ++run;
        if (table[i] == 0 && run >= 3) {
            // A longer run is split: 140 zeros become symbol 18 with extra 127 for 138 of them,
            // then two single zeros.
            size_t n = std::min<size_t>(run, 138);
            if (n >= 11)
                out.push_back({18, static_cast<uint32_t>(n - 11), 7});
            else
                out.push_back({17, static_cast<uint32_t>(n - 3), 3});
            i += n;
        } else if (table[i] != 0 && run >= 4) {
            out.push_back({table[i], 0, 0});
            // Symbol 16 repeats the length before it, so the first one is written out and a run of
            // at least 4 is needed. Five 7s give a 7, then 16 with extra 1 for the other four.
            size_t n = std::min<size_t>(run - 1, 6);
            out.push_back({16, static_cast<uint32_t>(n - 3), 2});
            i += 1 + n;
        } else {
            out.push_back({table[i], 0, 0});
            i += 1;
        }
    }
    return out;
}

void writeTable(bitwritert& out, const blockt& block) {
    std::vector<uint8_t> table;
    table.reserve(TABLE_SIZE);
    // The three length lists are joined in this order before the runs are found, so a run may
    // cross from one into the next.
    table.insert(table.end(), block.main.lengths.begin(), block.main.lengths.end());
    table.insert(table.end(), block.dist.lengths.begin(), block.dist.lengths.end());
    table.insert(table.end(), block.rep.lengths.begin(), block.rep.lengths.end());
    std::vector<lengthsymt> symbols = runLengths(table);
    std::vector<uint32_t> frequencies(RAR20_BC);
    for (const lengthsymt& s : symbols) frequencies[s.symbol]++;
    codet lengthCode = rarwrite_makeCode(frequencies, RAR20_MAX_CODE_BITS);

    out.put(0, 2); // LZ block, previous lengths not kept
    // These lengths are written in 4 bits each, so they must not exceed 15.
    for (uint8_t length : lengthCode.lengths) out.put(length, 4);
    for (const lengthsymt& s : symbols) {
        lengthCode.put(out, s.symbol);
        out.put(s.extra, s.extraBits);
    }
}

void writeToken(bitwritert& out, const blockt& block, const rarwrite_tokent& token) {
    codedt c = codeToken(token);
    block.main.put(out, c.mainSymbol);
    if (token.kind == RARWRITE_LITERAL) return;
    if (token.kind == RARWRITE_OLD) {
        // The order of fields differs by kind: an old-distance match ends after its length, while
        // a new match goes on with the distance slot and its extra bits.
        block.rep.put(out, c.lengthSlot);
        out.put(c.lengthExtra, RAR20_LBITS[c.lengthSlot]);
        return;
    }
    out.put(c.lengthExtra, RAR20_LBITS[c.lengthSlot]);
    block.dist.put(out, c.distSlot);
    out.put(c.distExtra, RAR20_DBITS[c.distSlot]);
}

} // namespace

std::vector<std::vector<uint8_t>>
rarwrite_encode20(const std::vector<std::vector<rarwrite_tokent>>& memberTokens) {
    // Blocks run over the members' tokens as one sequence; a block may span members.
    std::vector<rarwrite_tokent> tokens;
    std::vector<size_t> memberEnd;
    for (const std::vector<rarwrite_tokent>& member : memberTokens) {
        tokens.insert(tokens.end(), member.begin(), member.end());
        memberEnd.push_back(tokens.size());
    }
    std::vector<blockt> blocks;
    // 150000 tokens make blocks of 65536, 65536 and 18928.
    for (size_t begin = 0; begin < tokens.size(); begin += BLOCK_TOKENS)
        blocks.push_back({begin, std::min(begin + BLOCK_TOKENS, tokens.size()), {}, {}, {}});
    for (size_t b = 0; b < blocks.size(); ++b) buildCodes(blocks[b], tokens, b + 1 < blocks.size());

    std::vector<std::vector<uint8_t>> packed;
    bitwritert out;
    size_t member = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        // The switch to a block's codes comes right before its first token, so it always lies in
        // the member that uses it.
        if (b > 0) blocks[b - 1].main.put(out, RAR20_SYM_NEW_TABLE);
        writeTable(out, blocks[b]);
        for (size_t i = blocks[b].begin; i < blocks[b].end; ++i) {
            writeToken(out, blocks[b], tokens[i]);
            // A loop, because an empty member after this one ends at the same token and needs its
            // own entry. take pads to a whole byte, so the next member starts on a byte boundary.
            while (member < memberEnd.size() && memberEnd[member] == i + 1) {
                packed.push_back(out.take());
                member++;
            }
        }
    }
    // Without tokens there are no blocks, and this gives each member an empty entry.
    packed.resize(memberTokens.size());
    return packed;
}
