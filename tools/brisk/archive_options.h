// What `brisk pack` and `brisk rar` share: the options that say how the members are compressed and
// which files under DIR become members, and the compression of DIR with a progress line.
#pragma once

#include "tools/brisk/command.h"
#include "tools/rarwrite/rarwrite.h"

#define BRISK_ARCHIVE_USAGE "[--store] [--solid] [--all]"

struct brisk_archiveOptions {
    rarwrite_optionst compression; // --store, --solid
    bool all = false;              // --all: also names that start with "."
};

// Removes the options above from args.
brisk_archiveOptions brisk_takeArchiveOptions(brisk_args& args);

// Every file under directory as the engine's archive (rarwrite_directoryArchive), with a progress
// line "compressing DIRECTORY". False after a message on stderr.
bool brisk_archiveDirectory(const char* tool, const std::string& directory,
                            const brisk_archiveOptions& options, std::vector<uint8_t>& archive,
                            const rarwrite_checkt& check = {});
