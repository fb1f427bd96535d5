/*
 * Packs a directory into an archive in memory: it collects the files, lets an optional check
 * reject them, warns about names and sizes the engine cannot handle, then compresses and prints
 * the totals. A failed collection or check stops it before archive is touched; warnings do not.
 */
#include "tools/rarwrite/rarwrite.h"

#include "core/file.h"
#include "core/memsys.h"

#include <cstdio>

bool rarwrite_directoryArchive(const char* tool, const std::string& directory,
                               const rarwrite_optionst& options, std::vector<uint8_t>& archive, bool all,
                               const rarwrite_progresst& progress, const rarwrite_checkt& check) {
    std::vector<rarwrite_filet> files;
    std::string error;
    if (!rarwrite_collect(directory, "data\\", files, error, all)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    // The check may put one file's name here, which exempts that file from the size warning below.
    std::string whole;
    if (check && !check(files, error, whole)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    uint64_t total = 0;
    for (const rarwrite_filet& file : files) {
        total += file.data.size();
        // The 5 characters of the "data\" prefix do not count: data\a.txt is measured as 5.
        if (file.name.size() - 5 > FILE_NAME_MAX)
            std::fprintf(stderr, "%s: warning: %s: the engine only asks for names of up to %d characters\n",
                         tool, file.name.c_str(), FILE_NAME_MAX);
        if (file.data.size() > TEMP_SIZE &&
            (whole.empty() || stricomp(file.name.c_str(), whole.c_str()) != 0))
            std::fprintf(stderr, "%s: warning: %s: %zu bytes do not fit the engine's temporary area (%d)\n",
                         tool, file.name.c_str(), file.data.size(), TEMP_SIZE);
    }
    archive = rarwrite_archive(files, options, progress);
    std::printf("%zu files, %llu bytes -> %zu bytes of archive\n", files.size(),
                static_cast<unsigned long long>(total), archive.size());
    return true;
}
