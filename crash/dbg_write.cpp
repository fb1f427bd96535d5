// Symbol table blocks: sizes, class and routine-name lists, segments.
#include "crash/dbg_write.h"

#include <algorithm>
#include <map>

namespace {

// Overwrites four bytes in place, lowest byte first; out must already reach at + 4, since nothing
// here grows it.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void append32(std::vector<uint8_t>& out, uint32_t value) {
    // The room has to exist before put32 writes into it.
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, value);
}

// Last component of a class name without template arguments ("ns::List<int>" → "List").
std::string shortClass(const std::string& className) {
    std::string member;
    std::string ignored;
    dbg_splitName(className, &ignored, &member);
    // The split has already dropped outer scopes with their own arguments, so the first '<'
    // belongs to the last component: "A<int>::B<char>" gives "B<char>", then "B".
    return member.substr(0, member.find('<'));
}

// Bytes below 0x20 act as class indexes, member codes and terminators in the name list, so a name
// holding one would be misread.
bool printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20) return false;
    return true;
}

} // namespace

void dbg_putSize(std::vector<uint8_t>& out, uint32_t size) {
    // Size 0 still takes one byte. The limit of five groups covers all 32 bits and keeps the shift
    // at 28 or less.
    int groups = 1;
    while (groups < 5 && (size >> (7 * groups))) ++groups;
    for (int g = groups - 1; g >= 0; --g) {
        const uint8_t bits = static_cast<uint8_t>((size >> (7 * g)) & 0x7F);
        out.push_back(g ? bits | 0x80 : bits);
    }
}

void dbg_splitName(const std::string& name, std::string* className, std::string* member) {
    int depth = 0;
    size_t split = std::string::npos;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Stopping here keeps the symbols of names such as "operator<" or "operator()" from being
        // counted as brackets; the last "::" found so far stands.
        if (depth == 0 && name.compare(i, 8, "operator") == 0 && (i == 0 || name[i - 1] == ':')) break;
        if (c == '<' || c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0)
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
            split = i++;
    }
    if (split == std::string::npos) {
        className->clear();
        *member = name;
        return;
    }
    *className = name.substr(0, split);
    *member = name.substr(split + 2);
}

std::string dbg_shortName(const std::string& demangled) {
    std::string name = demangled;
    std::string clone;
    const size_t bracket = name.find(" [clone ");
    // The clone suffix comes off first, because it would hide the qualifiers and the closing
    // parenthesis from the checks at the end of the name.
    if (bracket != std::string::npos) {
        clone = name.substr(bracket);
        name.erase(bracket);
    }
    // Trailing qualifiers, then the parameter list: the last balanced "(…)" group.
    for (;;) {
        // Repeats until a pass cuts nothing, since qualifiers stack: "f() const &" loses " &" in
        // the first pass and " const" in the second.
        bool cut = false;
        for (const char* q : {" const", " volatile", " &&", " &", " noexcept"}) {
            const std::string s(q);
            if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
                name.erase(name.size() - s.size());
                cut = true;
            }
        }
        if (!cut) break;
    }
    if (!name.empty() && name.back() == ')') {
        int depth = 0;
        for (size_t i = name.size(); i-- > 0;) {
            if (name[i] == ')')
                ++depth;
            else if (name[i] == '(' && --depth == 0) {
                // A group that opens the name is the name itself, as in "(anonymous namespace)",
                // and stays.
                if (i > 0) name.erase(i);
                break;
            }
        }
    }
    return name + clone;
}

std::vector<uint8_t> dbg_buildTable(std::vector<dbg_routinedeft> routines,
                                    const std::vector<dbg_segmentdeft>& segments, uint32_t end,
                                    uint32_t build) {
    // The stable sort keeps names that share an address in the caller's order. All but the last of
    // them get size 0: addresses 0x10, 0x10, 0x30 with end 0x40 give sizes 0, 0x20, 0x10.
    std::stable_sort(
        routines.begin(), routines.end(),
        [](const dbg_routinedeft& a, const dbg_routinedeft& b) { return a.address < b.address; });
    // The 24 header bytes are reserved now and partly filled at the end; sizes follow them
    // directly, while classes and names are gathered apart because the header needs their lengths.
    std::vector<uint8_t> block(24, 0);
    put32(block, 0, build);
    put32(block, 20, routines.empty() ? 0 : routines[0].address);
    for (size_t i = 0; i < routines.size(); ++i) {
        const uint32_t next =
            i + 1 < routines.size() ? routines[i + 1].address : std::max(end, routines[i].address);
        dbg_putSize(block, next - routines[i].address);
    }

    // Classes in order of first use; index 0 first.
    std::map<std::string, uint32_t> classIndex;
    std::vector<uint8_t> classes, names;
    for (const dbg_routinedeft& r : routines) {
        // An empty name would look like the closing one, so it too becomes "?", and each routine
        // keeps its place in the list.
        std::string name = printable(r.name) && !r.name.empty() ? r.name : "?";
        std::string cls, member;
        dbg_splitName(name, &cls, &member);
        uint32_t index = 0;
        bool asMember = !cls.empty() && !member.empty();
        if (asMember) {
            auto it = classIndex.find(cls);
            if (it == classIndex.end()) {
                index = static_cast<uint32_t>(classIndex.size());
                // Two base-128 digits plus one, the first below 0x20: at most 31 × 128 classes.
                asMember = index < 30u * 128u + 128u;
                // Once the indexes run out, a new class is not recorded and its routine is written
                // below with its full name, like a plain one.
                if (asMember) {
                    classIndex.emplace(cls, index);
                    classes.insert(classes.end(), cls.begin(), cls.end());
                    classes.push_back(0);
                }
            } else {
                index = it->second;
            }
        }
        if (!asMember) {
            names.insert(names.end(), name.begin(), name.end());
        } else {
            // Adding one to both digits keeps them from being 0, which ends a name: index 130
            // becomes 2, 3.
            names.push_back(static_cast<uint8_t>(index / 128 + 1));
            names.push_back(static_cast<uint8_t>(index % 128 + 1));
            const std::string shortName = shortClass(cls);
            // Constructors and destructors shrink to the codes 1 and 2, as the class name already
            // tells the rest: "ns::List<int>::List" stores 1 after its index.
            if (member == shortName) {
                names.push_back(1);
            } else if (member == "~" + shortName) {
                names.push_back(2);
            } else {
                names.insert(names.end(), member.begin(), member.end());
            }
        }
        names.push_back(0);
    }
    names.push_back(0); // the closing name: the end of the last routine

    // Must be taken before the lists are appended: it counts the first address and the sizes, so
    // two one-byte sizes give 26 - 20 = 6.
    put32(block, 4, static_cast<uint32_t>(block.size() - 20));
    put32(block, 8, static_cast<uint32_t>(classes.size()));
    put32(block, 12, static_cast<uint32_t>(names.size()));
    // Counts entries of 8 bytes each, where the two fields before it count bytes.
    put32(block, 16, static_cast<uint32_t>(segments.size()));
    block.insert(block.end(), classes.begin(), classes.end());
    block.insert(block.end(), names.begin(), names.end());
    for (const dbg_segmentdeft& s : segments) {
        append32(block, s.start);
        append32(block, s.length);
    }
    return block;
}
