// Deterministic mutation of valid files through both decoders: every mutant must end as a decoded
// picture or a rejected one, without reading outside its bytes (the sanitizer build checks that) and
// without keeping library memory.
#include "fixture.h"
#include "pictures.h"

#include "image/loaders.h"

#include <cstring>
#include <random>

namespace {

using Mutation = ImageSystem;

// One of: flip a few bits, overwrite a run with random bytes, cut the file, or repeat a slice.
std::vector<unsigned char> mutate(const std::vector<unsigned char>& file, std::mt19937& random) {
    std::vector<unsigned char> out = file;
    const size_t at = random() % out.size();
    switch (random() % 4) {
    case 0:
        for (int i = 1 + static_cast<int>(random() % 8); i > 0; --i)
            out[random() % out.size()] ^= 1 << (random() % 8);
        break;
    case 1:
        for (size_t i = at; i < out.size() && i < at + 1 + random() % 16; ++i)
            out[i] = static_cast<unsigned char>(random());
        break;
    case 2:
        out.resize(at);
        break;
    default: {
        const size_t length = 1 + random() % 64, from = random() % out.size();
        std::vector<unsigned char> slice(out.begin() + from,
                                         out.begin() + std::min(out.size(), from + length));
        out.insert(out.begin() + at, slice.begin(), slice.end());
    }
    }
    return out;
}

// The mutant stays in its own heap block of exactly its size, so the sanitizer build sees any read
// past its end.
imaget decodeMutant(std::vector<unsigned char>& file, bool jpeg) {
    imaget image{0, 3, 0, 0, 0, static_cast<int>(file.size()), file.data()};
    if (jpeg)
        interfaces.image->parseJPEG(&image);
    else
        image_decodeTGA("mutant.tga", file.data(), image.size, &image);
    return image;
}

TEST_F(Mutation, BothDecodersSurviveMutatedFiles) {
    const picturet picture = syntheticPicture(37, 29);
    std::vector<unsigned char> rgb, rgba;
    for (size_t i = 0; i < picture.bytes.size(); i += 3) {
        rgb.insert(rgb.end(), {picture.bytes[i + 2], picture.bytes[i + 1], picture.bytes[i]});
        rgba.insert(rgba.end(), {picture.bytes[i + 2], picture.bytes[i + 1], picture.bytes[i], 128});
    }
    struct Seed {
        std::vector<unsigned char> file;
        bool jpeg;
    };
    const std::vector<Seed> seeds = {
        {encodeJPEG(picture, "-quality 80"), true},
        {encodeJPEG(picture, "-progressive -sample 1x1"), true},
        {encodeJPEG(picture, "-grayscale -restart 1"), true},
        {tgaFile(2, 37, 29, 24, rgb), false},
        {tgaFile(2, 37, 29, 32, rgba), false},
    };
    std::mt19937 random(1234);
    int decoded = 0, rejected = 0;
    ::testing::internal::CaptureStderr();
    for (const Seed& seed : seeds) {
        ASSERT_GT(seed.file.size(), 100u);
        for (int trial = 0; trial < 400; ++trial) {
            interfaces.mem->setFreePoint();
            std::vector<unsigned char> mutant = mutate(seed.file, random);
            mutant.shrink_to_fit();
            const imaget image = decodeMutant(mutant, seed.jpeg);
            if (image.format == 3 || image.raw == nullptr) {
                ++rejected;
            } else {
                ++decoded;
                EXPECT_GT(image.width, 0);
                EXPECT_GT(image.height, 0);
                EXPECT_EQ(image.format, 0u);
            }
            interfaces.mem->freeMemFromPoint();
        }
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_GT(decoded, 100);
    EXPECT_GT(rejected, 100);
    void* all = malloc_malloc(4194304 - 16);
    EXPECT_NE(all, nullptr) << "the JPEG library kept OS-heap memory";
}

} // namespace
