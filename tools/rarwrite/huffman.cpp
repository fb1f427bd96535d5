/*
 * Turns symbol frequencies into length-limited Huffman code lengths, and lengths into canonical
 * codes. The lengths come from an ordinary Huffman tree over the used symbols, rebuilt with
 * flatter weights until its deepest leaf fits the limit. The codes depend on the lengths alone, so
 * a decoder given the lengths can rebuild them.
 */
#include "tools/rarwrite/huffman.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace {

// Depth of every leaf of the Huffman tree over the given weights (all non-zero).
std::vector<int> treeDepths(const std::vector<uint64_t>& weights) {
    size_t n = weights.size();
    // n leaves and at most n - 1 inner nodes fit in 2n slots; the root keeps -1, which ends the
    // climb below.
    std::vector<int> parent(2 * n, -1);
    using entry = std::pair<uint64_t, int>; // weight, node; ties broken by node for determinism
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> queue;
    for (size_t i = 0; i < n; ++i) queue.push({weights[i], static_cast<int>(i)});
    int next = static_cast<int>(n);
    while (queue.size() > 1) {
        entry a = queue.top();
        queue.pop();
        entry b = queue.top();
        queue.pop();
        parent[a.second] = parent[b.second] = next;
        queue.push({a.first + b.first, next++});
    }
    std::vector<int> depth(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (int node = static_cast<int>(i); parent[node] >= 0; node = parent[node]) depth[i]++;
    return depth;
}

} // namespace

std::vector<uint8_t> rarwrite_huffmanLengths(const std::vector<uint32_t>& frequencies, int maxBits) {
    std::vector<uint64_t> weights(frequencies.begin(), frequencies.end());
    // A lone symbol would be the root, at depth 0, and get no code: frequencies {0, 0, 5} become
    // weights {1, 0, 5}, one bit each.
    for (size_t i = 0, used = std::count_if(weights.begin(), weights.end(), [](uint64_t w) { return w > 0; });
         used < 2 && i < weights.size(); ++i)
        if (weights[i] == 0) {
            weights[i] = 1;
            used++;
        }
    std::vector<int> symbols;
    for (size_t i = 0; i < weights.size(); ++i)
        if (weights[i]) symbols.push_back(static_cast<int>(i));

    std::vector<uint8_t> lengths(frequencies.size(), 0);
    std::vector<uint64_t> packed(symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i) packed[i] = weights[symbols[i]];
    // Flattening the weights until the tree fits trades a little ratio for the length limit.
    for (;;) {
        std::vector<int> depth = treeDepths(packed);
        if (*std::max_element(depth.begin(), depth.end()) <= maxBits) {
            for (size_t i = 0; i < symbols.size(); ++i) lengths[symbols[i]] = static_cast<uint8_t>(depth[i]);
            return lengths;
        }
        // The low bit keeps weights non-zero: 100 goes to 51, 25, 13, 7, 3, 1. Once all are 1 the
        // tree is balanced, so the loop ends only if maxBits allows that depth.
        for (uint64_t& w : packed) w = (w >> 1) | 1;
    }
}

std::vector<uint16_t> rarwrite_huffmanCodes(const std::vector<uint8_t>& lengths) {
    int perLength[17] = {};
    for (uint8_t length : lengths) perLength[length]++;
    // Unused symbols must not shift the first code.
    perLength[0] = 0;
    uint32_t nextCode[17] = {};
    uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        // Lengths {2, 1, 2} give first codes 0 for one bit and 2 for two bits, hence the codes 10,
        // 0 and 11.
        code = (code + perLength[length - 1]) << 1;
        nextCode[length] = code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i]) codes[i] = static_cast<uint16_t>(nextCode[lengths[i]]++);
    return codes;
}
