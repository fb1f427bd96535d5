// The music stream as the player drives it: the file module finds the member, the headers are
// read, then blocks fed and decoded in turn until the data is used up. The toolbox's player opens
// the same bytes from memory; that path reads the headers too. Every Ogg page's checksum is
// made right first: a mutated page would otherwise fail its CRC, and nothing past the first page
// check would ever be reached.
#include "core/interfaces.h"
#include "core/memsys.h"
#include "fuzz/harness.h"
#include "sound/vorbis.h"

#include <ogg/ogg.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    return 0;
}

// Page layout: "OggS", 22 more header bytes, the segment count, the segment table, then the body
// whose length the table sums.
static void fixChecksums(std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at + 27 <= bytes.size()) {
        if (std::memcmp(&bytes[at], "OggS", 4) != 0) {
            ++at;
            continue;
        }
        size_t segments = bytes[at + 26], header = 27 + segments;
        if (at + header > bytes.size()) return;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
        if (at + header + body > bytes.size()) return;
        ogg_page page{&bytes[at], long(header), &bytes[at + header], long(body)};
        ogg_page_checksum_set(&page);
        at += header + body;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    fixChecksums(bytes);
    fuzz_serveFile("1.ogg", bytes.data(), bytes.size());
    fuzz_input scope;
    static std::vector<short> block(VORBIS_BLOCK_FRAMES * 2);
    // The stream's record is this input's first pool block. A refused header ends the player, which
    // leaves libogg's and libvorbis's state to the process's end; here it must go with the input.
    auto* opened = static_cast<vorbis_streamt*>(scope.mark);
    try {
        interfaces.vorbis->closeStream(vorbis_openMemory("1.ogg", bytes.data(), int(bytes.size())));
    } catch (const fuzz_fatal&) {
        interfaces.vorbis->closeStream(opened);
    }
    try {
        opened = static_cast<vorbis_streamt*>(interfaces.mem->malloc(0));
        vorbis_streamt* stream = interfaces.vorbis->initStream("1.ogg");
        if (!stream) return 0;
        for (int round = 0; round < 100000; ++round) {
            if (interfaces.vorbis->getBlock(block.data(), stream) < 0) break;
            if (interfaces.vorbis->nextBlock(stream) < 0) break;
        }
        interfaces.vorbis->closeStream(stream);
    } catch (const fuzz_fatal&) {
        interfaces.vorbis->closeStream(opened);
    }
    return 0;
}
