/*
 * Picks the closest allowed name by computing the edit distance from the word to each candidate
 * and keeping the smallest.
 */
#include "tools/files/spelling.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // One row of the distance table is enough: diagonal saves the upper left value before
        // row[j] is overwritten. "Cat" and "cut" give 1.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

} // namespace

const char* spelling_nearest(const std::string& word, std::initializer_list<const char*> allowed,
                             size_t maxDistance) {
    const char* best = nullptr;
    size_t bestDistance = maxDistance;
    // The strict comparison lets the earlier name win a tie, and makes a maxDistance of 3 accept
    // at most 2 edits.
    for (const char* name : allowed)
        if (size_t d = editDistance(word, name); d < bestDistance) best = name, bestDistance = d;
    return best;
}
