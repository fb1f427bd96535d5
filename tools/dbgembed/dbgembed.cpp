// brisk-dbgembed EXECUTABLE: the build step that fills an executable's reserved symbol-table
// block with the table of its own routines, in place (no code moves).
#include "tools/dbgembed/program.h"

#include <cstdio>

// Reads the whole executable, lets exe_readProgram find its routines and the reserved block, has
// exe_makeBlock build the table, and writes that over the block. The file is opened for writing
// only after the table is built and known to fit, so a refused program is left untouched. Wrong
// usage returns 2, a failure 1 and success 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brisk-dbgembed EXECUTABLE\n");
        return 2;
    }
    const char* path = argv[1];
    std::vector<uint8_t> file;
    if (!exe_loadFile(path, &file)) {
        std::fprintf(stderr, "brisk-dbgembed: cannot read %s\n", path);
        return 1;
    }
    exe_programt program;
    std::string error;
    if (!exe_readProgram(file, &program, &error)) {
        std::fprintf(stderr, "brisk-dbgembed: %s: %s\n", path, error.c_str());
        return 1;
    }
    if (!program.hasBlock) {
        std::fprintf(
            stderr, "brisk-dbgembed: %s: no reserved symbol-table block (link it with brisk_embed_symbols)\n",
            path);
        return 1;
    }
    std::vector<uint8_t> block;
    if (!exe_makeBlock(program, &block, &error)) {
        std::fprintf(stderr, "brisk-dbgembed: %s: %s\n", path, error.c_str());
        return 1;
    }
    // Mode r+b keeps the existing contents, where wb would empty the file first.
    FILE* out = std::fopen(path, "r+b");
    if (!out || std::fseek(out, static_cast<long>(program.blockOffset), SEEK_SET) != 0 ||
        std::fwrite(block.data(), 1, block.size(), out) != block.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "brisk-dbgembed: cannot write the table into %s\n", path);
        return 1;
    }
    return 0;
}
