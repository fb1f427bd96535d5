// The decoder against archives made by real RAR 1.5-2.x archivers (read in place, never copied).
#include "platform/rar/rar.h"
#include "tests/file/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// The comparison is exact, unlike the engine's own name matching, so the table must spell members
// as the archive stores them: "FILE1.TXT" in one archive, "file1.txt" in another.
bool sameName(const char* stored, const void* wanted) {
    return std::string(stored) == static_cast<const char*>(wanted);
}

// Keeps the decoder's state, its window and the output buffer alive from one member to the next,
// so whatever one extraction leaves behind is there when the next one starts. The results must not
// depend on those leftovers.
struct Extractor {
    std::unique_ptr<rar_unpack20t> state = std::make_unique<rar_unpack20t>();
    std::vector<uint8_t> window = std::vector<uint8_t>(RAR_WINDOW_SIZE);
    std::vector<uint8_t> output = std::vector<uint8_t>(1 << 20);
    // The state holds a plain pointer into this object's own vector. A copied Extractor would
    // still decode through the first one's window, so use each object where it was made.
    Extractor() { state->window = window.data(); }
    rar_status run(const std::vector<uint8_t>& archive, const char* member, uint64_t* count) {
        // The output buffer takes 1048576 bytes, and the largest member in the table has 56464, so
        // a full buffer is never the cause of a rejection here.
        rar_extractiont x{output.data(), output.size(), 0, {}};
        rar_status status = rar_extract(archive.data(), archive.size(), sameName, member, state.get(), &x);
        *count = x.count;
        return status;
    }
};

// The size is checked for every row, the checksum just for RAR_OK rows. A row that expects a
// rejection therefore puts 0 in both: its size says that no bytes may be reported, and its crc is
// not looked at.
struct Case {
    const char* archive;
    const char* member;
    rar_status status;
    uint32_t size;
    uint32_t crc; // of the delivered bytes, from the archive's manifest
};

// Each row names one member and reopens its archive from scratch, so an archive with two members
// of interest appears in two rows. In the f0 row of the solid archive the checksum mismatch can be
// known only once the data is decoded, yet the count must still be 0.
TEST(RarFixtures, EveryMemberExtractsOrIsRejectedAsExpected) {
    SKIP_WITHOUT_RAR_FIXTURES();
    const Case cases[] = {
        // RAR 2.0: LZ blocks, multimedia (audio) blocks with 2 channels, stored members.
        {"rar20/audio_BoatModernEnglish-audio-text-unpack20.rar", "BoatModernEnglish.wav", RAR_OK, 56464,
         0x82d2ed89},
        {"rar20/audio_BoatModernEnglish-audio-text-unpack20.rar", "LICENSE.txt", RAR_OK, 107, 0x8eaf20c4},
        {"rar20/audio_BoatModernEnglish-regular-unpack20.rar", "BoatModernEnglish.wav", RAR_OK, 56464,
         0x82d2ed89},
        {"rar20/audio_BoatModernEnglish-regular-unpack20.rar", "LICENSE.txt", RAR_OK, 107, 0x8eaf20c4},
        {"rar20/test_read_format_rar2_v20_multimember.rar", "a.txt", RAR_OK, 33, 0x3189566b},
        {"rar20/test_read_format_rar2_v20_multimember.rar", "b.txt", RAR_OK, 35, 0x7c864666},
        // Old-style sub-blocks between members, and comments embedded in the headers.
        {"rar20-stored/bugfixes_mac-subblock.rar", "file1.txt", RAR_OK, 6, 0x363a3020},
        {"rar20-stored/bugfixes_mac-subblock.rar", "file2.txt", RAR_OK, 6, 0xdd3861a8},
        {"rar20-stored/rar202-comment-nopsw.rar", "FILE1.TXT", RAR_OK, 7, 0x7a197dba},
        {"rar20-stored/rar202-comment-nopsw.rar", "FILE2.TXT", RAR_OK, 7, 0x785fc3e3},
        // Stored members with later header features (extended time, unicode names); folders are skipped.
        {"reference/Rar.none.rar", "exe\\test.exe", RAR_OK, 45056, 0xcfb109c8},
        {"reference/Rar.none.rar", "jpg\\test.jpg", RAR_OK, 40372, 0x088814e3},
        {"reference/Rar.none.rar", "exe", RAR_NOT_FOUND, 0, 0},
        // RAR 1.5: stored members extract; its compression algorithm is not the 2.0 one.
        {"rar15/rar15-comment.rar", "FILE2.TXT", RAR_OK, 8, 0x3c4306f7},
        {"rar15/rar15-comment-lock.rar", "FILE2.TXT", RAR_OK, 8, 0x3c4306f7},
        {"rar15/rar15-comment.rar", "FILE1.TXT", RAR_UNSUPPORTED_METHOD, 0, 0},
        {"rar15/audio_BoatModernEnglish-regular-unpack15-win.rar", "BoatModernEnglish.wav",
         RAR_UNSUPPORTED_METHOD, 0, 0},
        {"rar15/audio_BoatModernEnglish-regular-unpack15-dos.rar", "LICENSE.TXT", RAR_UNSUPPORTED_METHOD, 0,
         0},
        {"rar15/Rar15.rar", "EXE\\TEST.EXE", RAR_UNSUPPORTED_METHOD, 0, 0},
        // Crafted damage: a distance before the window start, a solid member reaching before its stream.
        {"malformed/abnormal_void-dist-v20.rar", "void20", RAR_CORRUPT, 0, 0},
        {"malformed/solid_v20-solid-negative-backref.rar", "f0", RAR_CRC_MISMATCH, 0, 0},
        {"malformed/solid_v20-solid-negative-backref.rar", "f1", RAR_CORRUPT, 0, 0},
    };
    // One extractor serves the whole table, so a good row may follow a damaged or unsupported one
    // and a member may follow one from another archive. A decoder that relied on a fresh state
    // would fail here.
    Extractor extractor;
    for (const Case& c : cases) {
        std::vector<uint8_t> archive = readFixture(c.archive);
        // readFixture gives an empty vector for a missing file. Stopping here names the path that
        // was tried, where going on would report a confusing decoder status.
        ASSERT_FALSE(archive.empty()) << fixturePath(c.archive);
        // No row expects 99 bytes, so a count that was left untouched would show up as a failure,
        // also in the rows that expect 0.
        uint64_t count = 99;
        rar_status status = extractor.run(archive, c.member, &count);
        EXPECT_EQ(status, c.status) << c.archive << " " << c.member << ": " << rar_statusText(status);
        EXPECT_EQ(count, c.size) << c.archive << " " << c.member;
        // After a rejection the buffer may hold bytes of an earlier row, so its checksum would
        // mean nothing.
        if (status == RAR_OK) {
            EXPECT_EQ(crc32(0, extractor.output.data(), static_cast<uInt>(count)), c.crc)
                << c.archive << " " << c.member;
        }
    }
}

// Drives the walker by hand instead of through rar_extract. The walk returns folders as members
// too, while the extraction table above expects the folder "exe" to be not found.
TEST(RarFixtures, WalkListsEveryHeaderOfTheComplexLayouts) {
    SKIP_WITHOUT_RAR_FIXTURES();
    std::vector<uint8_t> archive = readFixture("reference/Rar.none.rar");
    ASSERT_FALSE(archive.empty());
    rar_archivet walk;
    ASSERT_EQ(rar_open(&walk, archive.data(), archive.size()), RAR_OK);
    std::vector<std::string> names;
    rar_membert member;
    // The end of the loop alone does not tell a complete walk from one that stopped at a bad
    // header, which is why walk.damaged is checked right after it. The slash marks folders in the
    // list and is added here; it is not part of the stored name.
    while (rar_nextMember(&walk, &member))
        names.push_back(member.name + (rar_isDirectory(member) ? "/" : ""));
    EXPECT_FALSE(walk.damaged);
    // This has to be an ASSERT: with fewer names, the indexing below would read past the end of
    // the vector.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "exe\\test.exe");
    EXPECT_EQ(names[3], "Empty/");
}

// Which error a cut gives is left open. The rule is that the status is not RAR_OK and that no
// bytes are reported, even when the cut leaves part of the member's data in place.
TEST(RarFixtures, TruncatedArchivesAreFlaggedAndNeverRead) {
    SKIP_WITHOUT_RAR_FIXTURES();
    std::vector<uint8_t> archive = readFixture("rar20/audio_BoatModernEnglish-regular-unpack20.rar");
    ASSERT_FALSE(archive.empty());
    Extractor extractor;
    // The cuts go from an empty archive to one that lacks just its last byte. A RAR marker takes 7
    // bytes and the plain archive header 13, so 6 ends inside the marker and 19 is one byte short
    // of the 20 that both need.
    for (size_t cut : {size_t{0}, size_t{6}, size_t{19}, size_t{40}, size_t{100}, archive.size() / 2,
                       archive.size() - 1}) {
        // The shortened archive gets a vector of its own, so a read beyond the cut leaves the
        // allocation and a sanitizer build can report it. Passing a smaller size with the full
        // archive would hide such a read.
        std::vector<uint8_t> truncated(archive.begin(), archive.begin() + cut);
        uint64_t count = 0;
        EXPECT_NE(extractor.run(truncated, "LICENSE.txt", &count), RAR_OK) << "cut at " << cut;
        EXPECT_EQ(count, 0u);
    }
}

} // namespace
