// The show list as the player reads it before its launcher: parsed, checked against the archive's
// members, and read through the file module from an archive made in memory. Any text is either a
// show of 1 to 64 names that fit the engine's lookup, or a fault, never a read outside the input.
//
// Input: one byte naming the member left out (0 to count - 1 a scene, count the music, higher
// none), one byte for the archive (low two bits: 0 no show.json, 1 and 3 a good one, 2 one whose
// bytes were damaged after packing), then the list's text.
#include "fuzz/harness.h"
#include "main/showlist.h"
#include "tools/rarwrite/rarwrite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    return 0;
}

namespace {

struct membershipt {
    int question, missing;
};

// Answers every question yes but the one the input names, counted in the order they are asked.
int isMember(const char*, const void* context) {
    auto* m = static_cast<membershipt*>(const_cast<void*>(context));
    return m->question++ != m->missing;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int missing = data[0], mode = data[1] & 3;
    // A copy of exactly the text's bytes, so that AddressSanitizer sees any read past the end.
    std::vector<char> text(data + 2, data + size);
    main_showt show;
    char error[MAIN_ERROR_SIZE] = "";
    const int parsed = main_parseShow(text.data(), int(text.size()), &show, error);
    if (!parsed && !error[0]) std::abort(); // a fault always says what it is
    if (parsed) {
        if (show.count < 1 || show.count > MAIN_SCENES_MAX) std::abort();
        for (int k = 0; k < show.count; ++k)
            if (std::strlen(show.scenes[k]) > FILE_NAME_MAX) std::abort();
        membershipt membership{0, missing};
        error[0] = 0;
        const int checked = main_checkShow(&show, isMember, &membership, error);
        if (checked == (missing <= show.count) || (!checked && !error[0])) std::abort();
    }

    // The same list as the member show.json beside a member for every name but the one left out;
    // without the list, an empty archive.
    std::vector<rarwrite_filet> members;
    const std::string listName = "data\\" MAIN_SHOW_FILE;
    if (mode != 0) members.push_back({listName, {text.begin(), text.end()}, 0});
    for (int k = 0; mode != 0 && parsed && k <= show.count; ++k)
        if (k != missing)
            members.push_back(
                {std::string("data\\") + (k < show.count ? show.scenes[k] : show.music), {}, 0});
    rarwrite_optionst options;
    options.store = true;
    std::vector<uint8_t> archive = rarwrite_archive(members, options);
    const bool damaged = mode == 2 && !text.empty();
    if (damaged) {
        // Stored, the list's bytes follow its name: one changed fails the member's checksum.
        auto name = std::search(archive.begin(), archive.end(), listName.begin(), listName.end());
        auto at = std::search(name + listName.size(), archive.end(), data + 2, data + size);
        if (at == archive.end()) std::abort();
        *at ^= 1;
    }
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());

    main_showt read;
    error[0] = 0;
    const int good = main_readShow(&read, error);
    if (!good && std::strncmp(error, MAIN_SHOW_FILE ": ", std::strlen(MAIN_SHOW_FILE) + 2) != 0) std::abort();
    if (mode == 0) {
        main_defaultShow(&show);
        if (!good || std::memcmp(&read, &show, sizeof show) != 0) std::abort();
    } else if (!parsed || damaged || text.size() > MAIN_SHOW_MAX_BYTES) {
        if (good) std::abort();
    } else if (missing > show.count) {
        // Every name is a member, so the read show is the parsed one.
        if (!good || std::memcmp(&read, &show, sizeof show) != 0) std::abort();
    }
    return 0;
}
