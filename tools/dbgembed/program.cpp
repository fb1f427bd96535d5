// Which reader a program needs, the filled block, and what both readers share.
#include "tools/dbgembed/program.h"

#include "crash/dbg_embed.h"
#include "crash/symbols.h"
#include "tools/dbgembed/elf_symbols.h"
#include "tools/dbgembed/pe_symbols.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// Chooses the reader by the first two bytes, MZ for PE and anything else, even an empty file, for
// ELF, whose reader then reports what is wrong. Both readers pass their symbols through
// exe_displayName and put the list in order with exe_sortRoutines; exe_makeBlock then packs the
// result behind a header for the caller to write.
bool exe_readProgram(const std::vector<uint8_t>& file, exe_programt* program, std::string* error) {
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') return pe_readProgram(file, program, error);
    return elf_readProgram(file, program, error);
}

bool exe_loadFile(const std::string& path, std::vector<uint8_t>* data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Only names starting with _Z are demangled; one that cannot be is kept as it stands.
// __cxa_demangle allocates the text, so it is released with free on both ways out.
std::string exe_displayName(const char* symbol) {
    if (std::strncmp(symbol, "_Z", 2) != 0) return symbol;
    int status = 0;
    char* text = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    if (!text || status != 0) {
        std::free(text);
        return symbol;
    }
    std::string result = dbg_shortName(text);
    std::free(text);
    return result;
}

// unique only drops neighbours, so the sort uses both address and name. Two names for one address
// both stay.
void exe_sortRoutines(exe_programt* program) {
    std::vector<dbg_routinedeft>& routines = program->routines;
    std::sort(routines.begin(), routines.end(), [](const dbg_routinedeft& a, const dbg_routinedeft& b) {
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    });
    routines.erase(std::unique(routines.begin(), routines.end(),
                               [](const dbg_routinedeft& a, const dbg_routinedeft& b) {
                                   return a.address == b.address && a.name == b.name;
                               }),
                   routines.end());
}

bool exe_makeBlock(const exe_programt& program, std::vector<uint8_t>* block, std::string* error) {
    const std::vector<uint8_t> table =
        dbg_buildTable(program.routines, program.segments, program.end, DBG_BUILD_NUMBER);
    if (table.size() + DBG_HEADER_SIZE > program.blockSize) {
        *error = "the table needs " + std::to_string(table.size() + DBG_HEADER_SIZE) +
                 " bytes, the reserved block has " + std::to_string(program.blockSize);
        return false;
    }
    block->assign(DBG_HEADER_SIZE, 0);
    std::memcpy(block->data(), DBG_MAGIC, 8);
    // The table's length follows the 8-byte magic, low byte first: 0x1234 is stored as 34 12 00
    // 00.
    for (int i = 0; i < 4; ++i) (*block)[8 + i] = static_cast<uint8_t>(table.size() >> (8 * i));
    block->insert(block->end(), table.begin(), table.end());
    return true;
}
