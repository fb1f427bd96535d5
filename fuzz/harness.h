// Shared set-up of the fuzz targets: the engine's tables, a pool with its temporary area, the OS
// heap, and fatal reports turned into an exception, so that an input the engine refuses as fatal
// ends that input only. Each input runs inside a fuzz_input scope that hands back the pool memory it
// took and clears the null renderer's record (renderer/null.h), which scenes are played against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct fuzz_fatal {};

// Starts the engine pieces the parsers need; called once from LLVMFuzzerInitialize.
void fuzz_startEngine();

struct fuzz_input {
    fuzz_input();  // marks the pool
    ~fuzz_input(); // hands back everything allocated since, zeroed
    void* mark;
};

// Makes `bytes` the member data\<name> of the archive the file module reads from, as the player
// finds its files.
void fuzz_serveFile(const std::string& name, const uint8_t* bytes, size_t size);
