// Loading through the file system: the archive member into the pool, then into a design.
#include "designs.h"
#include "fixture.h"

#include "core/file.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdlib>

namespace {

// An archive with a good scene and a damaged one becomes the file module's archive.
void startWithArchive() {
    startPlayer();
    std::vector<uint8_t> good = dzn_write(oneSquare(3));
    std::vector<uint8_t> bad = good;
    bad.resize(bad.size() - 4); // the relocation table loses its last entry's bytes
    std::vector<uint8_t> archive =
        rarwrite_archive({{"data\\scene1.dzn", good, 0}, {"data\\scene2.dzn", bad, 0}}, rarwrite_optionst{});
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    interfaces.file = file_getInterface();
}

TEST(Load, AMemberBecomesADesignBehindItsFileImage) {
    startWithArchive();
    designt* design = zplash_getInterface()->loadDZN("scene1.dzn");
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(design->movies[0]->frameCount, 3);
    EXPECT_EQ(design->bitmaps[0]->format, 5u);
    EXPECT_EQ(zplash_getInterface()->showDZN, zplash_showDZN);
    EXPECT_EQ(zplash_getInterface()->prepareDZN, zplash_prepareDZN);
    stopPlayer();
}

TEST(LoadDeathTest, AMissingOrDamagedSceneIsFatalNamingIt) {
    EXPECT_EXIT(
        {
            startWithArchive();
            zplash_getInterface()->loadDZN("scene9.dzn");
        },
        ::testing::ExitedWithCode(255),
        "fatal error! size = interfaces.file->loadFileToTemp\\(dznfile\\) \\(file zplash\\([0-9]+\\)\\) "
        "returned 0x0");
    EXPECT_EXIT(
        {
            startWithArchive();
            zplash_getInterface()->loadDZN("scene2.dzn");
        },
        ::testing::ExitedWithCode(255),
        "fatal error! Zplash error: scene2.dzn: relocation table .* runs past the end");
}

} // namespace
