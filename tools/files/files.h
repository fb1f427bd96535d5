// Reading and writing whole files for the tools, with messages that name the file.
//
// Writing goes through a temporary name in the destination's folder and a rename once the bytes are
// complete, so a command that fails part way never leaves a partial file under the asked name (and
// an existing file there stays as it was).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a whole regular file of at most maxBytes; false with a message naming the file ("no such
// file", "is a folder, not a file", "larger than ...") otherwise.
bool files_read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                uint64_t maxBytes = uint64_t{1} << 32);

// Writes a whole file atomically (see above); false with a message naming the file.
bool files_write(const std::string& path, const void* data, size_t size, std::string& error);
inline bool files_write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return files_write(path, bytes.data(), bytes.size(), error);
}

// An output written by a library that wants a path of its own (libpng, an encoder): write to
// temporary(), then commit(). Until commit succeeds the asked path is untouched; the destructor
// removes the temporary file when commit was not reached.
struct files_output {
    explicit files_output(const std::string& path);
    ~files_output();
    files_output(const files_output&) = delete;
    files_output& operator=(const files_output&) = delete;

    const std::string& temporary() const { return temp; }
    // Renames the finished temporary file to the asked path; false with a message on failure.
    bool commit(std::string& error);

    std::string path;
    std::string temp;
    bool done = false;
};

// A message for a path that cannot be an output: empty when it can. Refuses folders and a folder
// part that does not exist.
std::string files_outputProblem(const std::string& path);

// True when the two paths name the same existing file.
bool files_same(const std::string& a, const std::string& b);
