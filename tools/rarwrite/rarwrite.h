// Writing RAR 2.0 archives, plain or packed into an executable.
//
// Members are compressed with the RAR 2.0 LZ coder (lz20 + encode20) and stored instead when that
// does not make them smaller, or always with `store`. A solid archive codes all members as one
// stream (later members match against earlier ones); there every member is compressed, since a
// stored member would leave a hole in the stream's window, and empty members come first because
// some readers lose their place at an empty member inside the stream. Headers carry the Win32 host
// (backslash folders), unpack version 20 and the 1 MiB window flag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct rarwrite_filet {
    std::string name; // stored name, folders separated by backslashes
    std::vector<uint8_t> data;
    uint32_t dosTime; // MS-DOS date and time
};

struct rarwrite_optionst {
    bool store = false;
    bool solid = false;
};

// Called as members are compressed: bytes done and total.
using rarwrite_progresst = std::function<void(uint64_t done, uint64_t total)>;

// The archive bytes for these members, in this order (but for empty members of a solid archive).
std::vector<uint8_t> rarwrite_archive(const std::vector<rarwrite_filet>& files,
                                      const rarwrite_optionst& options,
                                      const rarwrite_progresst& progress = {});

// Every regular file under directory, sorted by path, named prefix + relative path with
// backslashes. Files and folders whose names start with "." are left out unless all is set. A
// link to a file inside directory is stored under its own name with the target's bytes. False with
// a message when the directory cannot be read, and for what the engine could not load as asked:
// links leading outside directory or to folders, names containing "..", and two names that its
// lookup cannot tell apart (letter case, / \ _).
bool rarwrite_collect(const std::string& directory, const std::string& prefix,
                      std::vector<rarwrite_filet>& files, std::string& error, bool all = false);

// program + the archive scrambled + the trailer that locates it.
std::vector<uint8_t> rarwrite_packExecutable(const std::vector<uint8_t>& program,
                                             std::vector<uint8_t> archive);

// Looks at the collected files before anything is compressed: false with error stops the archive.
// It may name in `whole` a member that the engine loads straight into its pool (the music), which
// may be larger than the temporary area.
using rarwrite_checkt =
    std::function<bool(const std::vector<rarwrite_filet>& files, std::string& error, std::string& whole)>;

// The archive of every file under directory as data\<relative path>, the engine's layout. Failures
// and members the engine could not load (name too long, larger than the temporary area) are
// reported on stderr as "<tool>: ..."; false on failure.
// all: also files and folders whose names start with "." (see rarwrite_collect).
bool rarwrite_directoryArchive(const char* tool, const std::string& directory,
                               const rarwrite_optionst& options, std::vector<uint8_t>& archive,
                               bool all = false, const rarwrite_progresst& progress = {},
                               const rarwrite_checkt& check = {});
