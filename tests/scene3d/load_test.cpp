// Loading through the file system: a good member becomes a scene, a missing or damaged one is fatal.
#include "tests/scene3d/fixture.h"

#include "core/file.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdlib>
#include <cstring>

namespace {

// The members are stored under a data directory while the tests ask for the bare name, so the load
// path has to add the prefix.
void useArchive() {
    srcscenet s;
    s.cameras = {srccamerat{}};
    std::vector<uint8_t> good = z3d_writeTest(s), bad = good;
    bad.resize(bad.size() - 4); // the relocation table loses its last entry's bytes
    std::vector<uint8_t> archive =
        rarwrite_archive({{"data\\good.z3d", good, 0}, {"data\\bad.z3d", bad, 0}, {"data\\empty.z3d", {}, 0}},
                         rarwrite_optionst{});
    // The vector dies when this function returns, so the archive needs a copy that later loads can
    // still read.
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    interfaces.file = file_getInterface();
}

TEST_F(SceneTest, AMemberBecomesAScene) {
    useArchive();
    scenet* scene = z3d_loadZ3d("good.z3d");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->lists->numCameras, 1);
}

TEST_F(SceneTest, AMissingEmptyOrDamagedSceneIsFatal) {
    struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.z3d",
         "fatal error! size = interfaces.file->loadFileToTemp\\(z3dfile\\) \\(file loadz3d\\([0-9]+\\)\\) "
         "returned 0x0"},
        {"empty.z3d", "loadFileToTemp\\(z3dfile\\)"},
        {"bad.z3d", "fatal error! Z3D error: bad.z3d: relocation table .* runs past the end"},
    };
    // Each case runs in a child process, so its exit does not end the test run, and useArchive is
    // called there to set up the child's own file state. The patterns are regular expressions,
    // hence the escaped parentheses.
    for (auto& c : cases)
        EXPECT_EXIT(
            {
                useArchive();
                z3d_loadZ3d(c.name);
            },
            ::testing::ExitedWithCode(255), c.message);
}

} // namespace
