// Loading by name through the file module, from an archive held in memory.
#include "fixture.h"
#include "pictures.h"

#include "core/file.h"
#include "image/loaders.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdlib>
#include <cstring>

namespace {

// Adds an archive with one JPEG and one TGA to the image set-up, so that names are looked up in
// memory and not on disk.
struct Load : ImageSystem {
    std::vector<unsigned char> jpeg, tga;

    void SetUp() override {
        ImageSystem::SetUp();
        jpeg = encodeJPEG(syntheticPicture(30, 20), "-quality 90");
        // Two pixels of 32 bits, in the file order blue, green, red, alpha.
        tga = tgaFile(2, 2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8});
        // Entries are stored under data\, while the tests ask for names without that folder.
        const std::vector<uint8_t> archive =
            rarwrite_archive({{"data\\pics\\a.jpg", jpeg, 0}, {"data\\menu\\b.tga", tga, 0}}, {});
        // The vector dies when SetUp returns, but the file module reads the archive during the
        // test, so it gets a heap copy.
        auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
        std::memcpy(image, archive.data(), archive.size());
        file_useArchive(image, archive.size());
    }
    void TearDown() override {
        // The archive is detached while the pool and the heap still exist.
        file_useArchive(nullptr, 0);
        ImageSystem::TearDown();
    }
};

TEST_F(Load, LoadImagePicksTheLoaderByTheLetterAfterTheDot) {
    imaget fromArchive{};
    interfaces.image->loadImage("pics\\a.jpg", &fromArchive);
    // The same bytes decoded from memory give the same picture.
    auto* copy = static_cast<unsigned char*>(interfaces.mem->malloc(static_cast<int>(jpeg.size())));
    std::memcpy(copy, jpeg.data(), jpeg.size());
    imaget fromMemory{0, 0, 0, 0, 0, static_cast<int>(jpeg.size()), copy};
    interfaces.image->parseJPEG(&fromMemory);
    ASSERT_EQ(fromArchive.width, 30);
    EXPECT_EQ(fromArchive.size, static_cast<int>(jpeg.size()));
    // The file is read into the temporary area, which later loads reuse, so the pixels must be
    // somewhere else.
    EXPECT_NE(fromArchive.raw, interfaces.mem->temparea);
    // Compares the 2400 bytes of the picture only, not the unused rest of its buffer.
    EXPECT_EQ(std::memcmp(fromArchive.raw, fromMemory.raw, 30 * 20 * 4), 0);

    imaget picture{};
    // Case matters neither in the name nor in the extension.
    interfaces.image->loadImage("MENU\\B.Tga", &picture);
    ASSERT_EQ(picture.width, 2);
    // The file bytes 5, 6, 7, 8 come out as 7, 6, 5, 8: red and blue trade places.
    EXPECT_EQ(pixelAt(picture, 1), 0x08050607u);
}

TEST_F(Load, MissingFilesAreReported) {
    // Non-zero values show which fields a failed load changes: the JPEG loader keeps the width and
    // sets the size to 0, while the TGA loader below clears the width too.
    imaget picture{0, 0, 5, 5, 0, 9, nullptr};
    ::testing::internal::CaptureStderr();
    interfaces.image->loadJPEG("pics\\missing.jpg", &picture);
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("unexpected error! size = interfaces.file->loadFileToTemp(jpegfile) (file jpeg("),
              std::string::npos);
    EXPECT_NE(errors.find(") returned 0x0\n"), std::string::npos);
    // The empty stream then ends in the decoder: the record holds the empty encoded state.
    EXPECT_EQ(picture.width, 5);
    EXPECT_EQ(picture.size, 0);
    EXPECT_EQ(picture.raw, interfaces.mem->temparea);

    ::testing::internal::CaptureStderr();
    interfaces.image->loadTGA("menu\\missing.tga", &picture);
    errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("unexpected error! interfaces.file->loadFileToTemp(tgafile) (file tga("),
              std::string::npos);
    EXPECT_EQ(picture.width, 0);
    EXPECT_EQ(picture.raw, nullptr);
}

} // namespace
