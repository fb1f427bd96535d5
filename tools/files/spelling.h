// "Did you mean": the allowed name closest to a misspelt one, for the source compilers' messages.
#pragma once

#include <initializer_list>
#include <string>

// The name among allowed nearest to word by edit distance (letters compared without case), if it
// is fewer than maxDistance edits away; null otherwise.
const char* spelling_nearest(const std::string& word, std::initializer_list<const char*> allowed,
                             size_t maxDistance);
