// A deterministic mutation loop over the archive walker and decoder: damaged archives must end in a
// status, never in a crash, an out-of-bounds access (the sanitizer build checks) or a hang.
#include "platform/rar/rar.h"
#include "tests/file/fixtures.h"
#include "tests/file/tree.h"
#include "tools/rarwrite/rarwrite.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

namespace {

bool anyName(const char* stored, const void* wanted) {
    return std::string(stored) == static_cast<const char*>(wanted);
}

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<TreeFile> tree = makeTreeFiles();
    std::vector<rarwrite_filet> small;
    for (const TreeFile& file : tree)
        if (file.data.size() < 80000) small.push_back({file.path, file.data, 0});
    std::vector<std::vector<uint8_t>> archives = {
        rarwrite_archive(small, {false, false}),
        rarwrite_archive(small, {false, true}),
    };
    // The real archivers' files widen the seeds where they are here (always on CI).
    if (!fixtureRoot().empty() || fixturesRequired())
        for (const char* name :
             {"rar20/audio_BoatModernEnglish-audio-text-unpack20.rar",
              "rar20/test_read_format_rar2_v20_multimember.rar", "rar20-stored/bugfixes_mac-subblock.rar"})
            archives.push_back(readFixture(name));
    return archives;
}

TEST(RarFuzz, MutatedArchivesNeverCrashOrHang) {
    auto state = std::make_unique<rar_unpack20t>();
    std::vector<uint8_t> window(RAR_WINDOW_SIZE), output(1 << 18);
    state->window = window.data();
    std::mt19937 random(7);
    int extracted = 0, rejected = 0;
    for (const std::vector<uint8_t>& seed : seeds()) {
        ASSERT_GT(seed.size(), 20u);
        std::vector<std::string> names;
        rar_archivet walk;
        ASSERT_EQ(rar_open(&walk, seed.data(), seed.size()), RAR_OK);
        rar_membert member;
        while (rar_nextMember(&walk, &member)) names.push_back(member.name);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> image = seed;
            int kind = static_cast<int>(random() % 4);
            int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i) {
                size_t at = random() % image.size();
                if (kind == 0)
                    image[at] ^= static_cast<uint8_t>(1u << (random() % 8)); // bit flips
                else
                    image[at] = static_cast<uint8_t>(random()); // byte noise
            }
            if (kind == 2) image.resize(random() % image.size()); // truncation
            if (kind == 3) std::fill(image.begin() + random() % image.size(), image.end(), 0xff);
            for (const std::string& name : names) {
                rar_extractiont x{output.data(), output.size(), 0, {}};
                rar_status status =
                    rar_extract(image.data(), image.size(), anyName, name.c_str(), state.get(), &x);
                EXPECT_LE(x.count, output.size());
                (status == RAR_OK ? extracted : rejected)++;
            }
        }
    }
    // The loop exercised both outcomes: intact members of lightly damaged archives, and rejections.
    EXPECT_GT(extracted, 100);
    EXPECT_GT(rejected, 100);
}

} // namespace
