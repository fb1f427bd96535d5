/*
 * Takes the shared archive switches out of a command's arguments and packs a directory by them.
 * Taking them shortens args, so it comes before a command counts its remaining arguments.
 */
#include "tools/brisk/archive_options.h"

brisk_archiveOptions brisk_takeArchiveOptions(brisk_args& args) {
    brisk_archiveOptions options;
    options.compression.store = brisk_takeFlag(args, "--store");
    options.compression.solid = brisk_takeFlag(args, "--solid");
    options.all = brisk_takeFlag(args, "--all");
    return options;
}

bool brisk_archiveDirectory(const char* tool, const std::string& directory,
                            const brisk_archiveOptions& options, std::vector<uint8_t>& archive,
                            const rarwrite_checkt& check) {
    brisk_progress progress("compressing " + directory);
    bool made = rarwrite_directoryArchive(
        tool, directory, options.compression, archive, options.all,
        [&](uint64_t done, uint64_t total) { progress.update(done, total); }, check);
    // Also reached when the writer returns false, so the progress line is ended either way.
    progress.finish();
    return made;
}
