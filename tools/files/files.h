// Reading and writing whole files for the tools, with messages that name the file.
//
// Writing goes through a temporary name in the destination's folder and a rename once the bytes are
// complete, so a command that fails part way never leaves a partial file under the asked name (and
// an existing file there stays as it was). A file replaced keeps its permissions; a new one gets
// the asked mode less the umask.
//
// Interrupts: while a temporary file exists, SIGINT, SIGTERM and SIGHUP remove it and then end the
// process by the signal as usual (the shell's 130, 143, 129).
//
// Inputs: every file read through files_read, and every file noted with files_noteInput, is
// remembered by device and inode (a link leads to its target); an output that would replace one is
// refused with a message naming both, before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a whole regular file of at most maxBytes; false with a message naming the file ("no such
// file", "is a folder, not a file", "larger than ...") otherwise.
bool files_read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                uint64_t maxBytes = uint64_t{1} << 32);

#define FILES_MODE_DATA 0666
#define FILES_MODE_PROGRAM 0777

// Writes a whole file atomically (see above); false with a message naming the file. newMode is the
// permissions of a file that does not exist yet, less the umask.
bool files_write(const std::string& path, const void* data, size_t size, std::string& error,
                 unsigned newMode = FILES_MODE_DATA);
inline bool files_write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error,
                        unsigned newMode = FILES_MODE_DATA) {
    return files_write(path, bytes.data(), bytes.size(), error, newMode);
}

// Several files that are written together or not at all: each is written to its temporary name
// first, then all are renamed. False with a message naming the file that failed; a failure while
// writing (a full disk, an interrupt) leaves every asked name as it was.
struct files_entry {
    std::string path;
    const std::vector<uint8_t>* bytes;
};
bool files_writeAll(const std::vector<files_entry>& entries, std::string& error);

// An output written by a library that wants a path of its own (libpng, an encoder): write to
// temporary(), then commit(). Until commit succeeds the asked path is untouched; the destructor
// removes the temporary file when commit was not reached, and so does an interrupt.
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
    void* held = nullptr; // the temporary's place in the interrupt handler's list
};

// A message for a path that cannot be an output: empty when it can. Refuses folders, a folder
// part that does not exist, and an input (see above).
std::string files_outputProblem(const std::string& path);

// A message for a path that cannot be read as a folder ("no such folder", "is a file, not a
// folder", "a loop of links"); empty when it can.
std::string files_folderProblem(const std::string& path);

// Remembers path as an input: a file, or a folder, and with it every file under it.
void files_noteInput(const std::string& path);
// Forgets path as an input, for a command that replaces its input by design once it has read it.
void files_allowReplacing(const std::string& path);
// "OUT: the output would overwrite the input IN" (or "... the input OUT in FOLDER") when path is a
// remembered input or a file under a remembered folder; else empty.
std::string files_inputProblem(const std::string& path);
