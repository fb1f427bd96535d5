// Building a symbol table block (layout in crash/symbols.h) from a list of routines: the build
// step that embeds it into an executable and the tools that serve a list of names use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct dbg_routinedeft {
    uint32_t address; // relative to the image base
    std::string name; // displayed name: "Class::member", "ns::Class::~Class", "plain"
};

struct dbg_segmentdeft {
    uint32_t start, length; // relative to the image base
};

// The table block for routines (sorted by address here; several names may share an address) and
// code segments. end is where the last routine ends; every routine gets a size, and one empty
// name closes the name list.
std::vector<uint8_t> dbg_buildTable(std::vector<dbg_routinedeft> routines,
                                    const std::vector<dbg_segmentdeft>& segments, uint32_t end,
                                    uint32_t build);

// Appends a size as a variable-length number: 7 bits a byte, most significant group first, the top
// bit set on every byte but the last (336 → 0x82 0x50).
void dbg_putSize(std::vector<uint8_t>& out, uint32_t size);

// Splits a displayed name at its last "::" outside template arguments, parameter lists and an
// operator's own symbol: "ns::List<int>::push" → "ns::List<int>" and "push". A name without one
// gives an empty class.
void dbg_splitName(const std::string& name, std::string* className, std::string* member);

// A demangled C++ name without its parameter list and qualifiers ("List::add(int) const" →
// "List::add"); a clone suffix such as " [clone .cold]" is kept.
std::string dbg_shortName(const std::string& demangled);
