// A small reader of 64-bit ELF files.
#include "tools/dbgembed/elf_symbols.h"

#include "crash/dbg_embed.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace {

// Turns the bytes of an ELF program into its load base, routines, code sections and reserved
// block. The program headers come first because they give the base from which the other addresses
// are counted; the section headers then lead to the reserved block and the symbol table, whose
// function symbols become routines. Only sections that hold such a routine are passed on as
// segments. Offsets are checked against the file size before the bytes are read, and the first
// fault ends the reading with a message.
template <typename T> bool readAt(const std::vector<uint8_t>& file, uint64_t offset, T* out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

} // namespace

bool elf_readProgram(const std::vector<uint8_t>& file, exe_programt* program, std::string* error) {
    *program = exe_programt{};
    Elf64_Ehdr header;
    if (!readAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        *error = "not an ELF file";
        return false;
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        *error = "not a 64-bit little-endian ELF file";
        return false;
    }
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_shentsize != sizeof(Elf64_Shdr)) {
        *error = "unexpected ELF header entry sizes";
        return false;
    }

    bool haveLoad = false;
    for (uint32_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph;
        if (!readAt(file, header.e_phoff + uint64_t{i} * sizeof(ph), &ph)) {
            *error = "program header table outside the file";
            return false;
        }
        // The base is the lowest address minus file offset over the loadable segments: one at
        // address 0x401000 from file offset 0x1000 gives 0x400000, where the file's first byte
        // would lie.
        if (ph.p_type == PT_LOAD && (!haveLoad || ph.p_vaddr - ph.p_offset < program->linkBase)) {
            program->linkBase = ph.p_vaddr - ph.p_offset;
            haveLoad = true;
        }
    }
    if (!haveLoad) {
        *error = "no loadable segment (not a linked program)";
        return false;
    }

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (uint32_t i = 0; i < header.e_shnum; ++i)
        if (!readAt(file, header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), &sections[i])) {
            *error = "section header table outside the file";
            return false;
        }
    // A NOBITS section has a size but no bytes in the file. The size is compared with what is left
    // after the offset, since offset plus size could wrap round.
    auto sectionBytes = [&](const Elf64_Shdr& s) {
        return s.sh_type != SHT_NOBITS && s.sh_offset <= file.size() &&
               s.sh_size <= file.size() - s.sh_offset;
    };
    if (header.e_shstrndx >= sections.size() || !sectionBytes(sections[header.e_shstrndx])) {
        *error = "section name table missing or outside the file";
        return false;
    }
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    auto sectionName = [&](const Elf64_Shdr& s) -> std::string {
        if (s.sh_name >= names.sh_size) return "";
        const char* start = reinterpret_cast<const char*>(file.data() + names.sh_offset + s.sh_name);
        // A name missing its closing zero stops at the end of the table.
        return std::string(start, strnlen(start, names.sh_size - s.sh_name));
    };

    const Elf64_Shdr* symtab = nullptr;
    for (const Elf64_Shdr& s : sections) {
        if (sectionName(s) == DBG_SECTION_NAME) {
            if (!sectionBytes(s)) {
                *error = "the symbol-table block's section has no bytes in the file";
                return false;
            }
            program->hasBlock = true;
            program->blockOffset = s.sh_offset;
            program->blockSize = s.sh_size;
        }
        // This pointer stays valid because sections is not resized after it has been filled.
        if (s.sh_type == SHT_SYMTAB) symtab = &s;
    }
    if (!symtab) {
        *error = "no symbol table (the program is stripped)";
        return false;
    }
    if (!sectionBytes(*symtab) || symtab->sh_link >= sections.size() ||
        !sectionBytes(sections[symtab->sh_link]) || symtab->sh_entsize != sizeof(Elf64_Sym)) {
        *error = "symbol table or its string table outside the file";
        return false;
    }
    const Elf64_Shdr& strings = sections[symtab->sh_link];

    std::vector<bool> used(sections.size(), false);
    uint64_t end = 0;
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= symtab->sh_size; at += sizeof(Elf64_Sym)) {
        Elf64_Sym sym;
        // The result needs no test: the whole table was checked to lie in the file, and the loop
        // stops at the last full entry.
        readAt(file, symtab->sh_offset + at, &sym);
        // Imported functions are undefined here, and reserved indexes such as SHN_ABS normally lie
        // past the section list; the size test keeps the lookup below within it.
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF ||
            sym.st_shndx >= sections.size())
            continue;
        const Elf64_Shdr& home = sections[sym.st_shndx];
        if (!(home.sh_flags & SHF_EXECINSTR) || sym.st_name >= strings.sh_size) continue;
        const char* raw = reinterpret_cast<const char*>(file.data() + strings.sh_offset + sym.st_name);
        const std::string name(raw, strnlen(raw, strings.sh_size - sym.st_name));
        // Addresses are kept as 32-bit distances from the base: a symbol below it would wrap
        // round, and one 4 GiB or more above it would lose its upper bits.
        if (name.empty() || sym.st_value < program->linkBase ||
            sym.st_value - program->linkBase > 0xFFFFFFFFu)
            continue;
        program->routines.push_back(
            {static_cast<uint32_t>(sym.st_value - program->linkBase), exe_displayName(name.c_str())});
        end = std::max(end, sym.st_value + sym.st_size - program->linkBase);
        used[sym.st_shndx] = true;
    }
    exe_sortRoutines(program);
    for (size_t i = 0; i < sections.size(); ++i)
        if (used[i] && sections[i].sh_addr >= program->linkBase) {
            program->segments.push_back({static_cast<uint32_t>(sections[i].sh_addr - program->linkBase),
                                         static_cast<uint32_t>(sections[i].sh_size)});
            program->segmentOffsets.push_back(sections[i].sh_offset);
            // Section ends count as well, so code after the last symbol, or a last symbol of size
            // 0, still lies below end.
            end = std::max(end, sections[i].sh_addr + sections[i].sh_size - program->linkBase);
        }
    program->end = static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFFu));
    return true;
}
