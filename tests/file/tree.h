// A small tree of varied files for the archive tests: text, binary, empty, a 3 MiB file, names with
// capitals, sub-folders.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// One file to be written: writeTree appends path to the root it is given, so an absolute path here
// would replace that root.
struct TreeFile {
    std::string path; // relative, with "/"
    std::vector<uint8_t> data;
};

inline std::vector<TreeFile> makeTreeFiles() {
    // The fixed seed gives the same tree on each run. Both lambdas draw from this one generator,
    // so adding or moving a call changes the content of what is made after it.
    std::mt19937 random(20240611);
    auto text = [&](size_t size) {
        static const char* const words[] = {"scene", "layer", "sprite", "camera", "light", "texture", "frame",
                                            "music", "clock", "matrix", "vertex", "paper", "horizon", "\n"};
        std::vector<uint8_t> out;
        while (out.size() < size) {
            std::string word = words[random() % 14];
            out.insert(out.end(), word.begin(), word.end());
            out.push_back(' ');
        }
        // Whole words overshoot the wanted size, so the tail is cut, possibly inside a word.
        out.resize(size);
        return out;
    };
    auto noise = [&](size_t size) {
        std::vector<uint8_t> out(size);
        for (uint8_t& b : out) b = static_cast<uint8_t>(random());
        return out;
    };
    // A 3 MiB file mixing long repeats, far matches beyond 256 KiB and noisy stretches.
    std::vector<uint8_t> big = text(1 << 20);
    std::vector<uint8_t> more = noise(1 << 19);
    big.insert(big.end(), more.begin(), more.end());
    big.insert(big.end(), big.begin() + 1000, big.begin() + 1000 + (3 << 19));
    big.resize(3 << 20);
    std::vector<uint8_t> samples(40000); // a smooth waveform: small deltas
    // The values stay between 28 and 228, and neighbours differ by at most 1, as 100 times a step
    // of 0.01 is 1.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 0.01));
    // Menu and menu become two folders only where the file system tells case apart.
    return {
        {"readme.txt", text(5000)},
        {"Empty.TXT", {}},
        {"one.bin", {42}},
        {"Menu/Go.TGA", noise(3000)},
        {"menu/sub/Deep Name.dat", text(70000)},
        {"sound/wave.raw", samples},
        {"big/Three.MiB", big},
    };
}

inline void writeTree(const std::filesystem::path& root, const std::vector<TreeFile>& files) {
    // Deletes whatever is under root first, so that no file of an earlier run remains.
    std::filesystem::remove_all(root);
    for (const TreeFile& file : files) {
        std::filesystem::path path = root / file.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data.data()),
                   static_cast<std::streamsize>(file.data.size()));
    }
}
