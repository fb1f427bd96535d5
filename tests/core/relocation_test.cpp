// DZN and Z3D files share the relocation table's layout and its reader: the same damage to the
// table of either file is refused with the same fault, prefixed by the format and the file's name.
#include "core/interfaces.h"
#include "core/memsys.h"
#include "scene3d/scene3d.h"
#include "tests/scene3d/z3dwrite.h"
#include "tests/zplash/designs.h"
#include "zplash/internal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Both formats: file byte 4 holds the table's offset, and offsets count from file byte 8.
struct filet {
    std::vector<uint8_t> bytes;
    uint32_t get(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, &bytes[8 + at], 4);
        return v;
    }
    void set(uint32_t at, uint32_t v) { std::memcpy(&bytes[8 + at], &v, 4); }
    uint32_t table() const {
        uint32_t v;
        std::memcpy(&v, &bytes[4], 4);
        return v;
    }
    uint32_t entry(int i) const { return get(table() + 8 + 4 * uint32_t(i)); }
};

struct formatt {
    const char* name;
    std::vector<uint8_t> file;
    std::function<std::string(const std::vector<uint8_t>&)> refusal; // "" when the file is read
};

std::string readDzn(const std::vector<uint8_t>& file) {
    char message[512] = "";
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size())));
    std::memcpy(image, file.data(), file.size());
    return zplash_readDZN("bad.dzn", image, int(file.size()), message, sizeof message) ? "" : message;
}

std::string readZ3d(const std::vector<uint8_t>& file) {
    char message[512] = "";
    return z3d_readZ3d("bad.z3d", file.data(), int(file.size()), message, sizeof message) ? "" : message;
}

std::vector<formatt> formats() {
    return {{"Zplash error: bad.dzn: ", dzn_write(oneSquare(2)), readDzn},
            {"Z3D error: bad.z3d: ", z3d_writeTest(srcscenet{}), readZ3d}};
}

struct Relocations : ::testing::Test {
    void SetUp() override {
        interfaces.mem = mem_getInterface();
        interfaces.mem->init(16 << 20);
    }
    void TearDown() override { interfaces.mem->free(); }
};

TEST_F(Relocations, BothFormatsRefuseTheSameDamageAlike) {
    struct {
        const char* what;
        std::function<void(filet&)> damage;
        const char* fault; // the message after the format's prefix and the file's name (a regex)
    } cases[] = {
        {"table outside", [](filet& f) { std::memcpy(&f.bytes[4], "\x00\xff\xff\x7f", 4); },
         "relocation table at 0x7fffff00 lies outside the file"},
        {"table count", [](filet& f) { f.set(f.table(), 0x40000000); },
         "relocation table at 0x[0-9a-f]+ with 1073741824 entries runs past the end of the file"},
        {"entry outside", [](filet& f) { f.set(f.table() + 8, 0xfffffff0); },
         "relocation entry 0 names 0xfffffff0, which lies outside the file"},
        {"entry twice", [](filet& f) { f.set(f.table() + 12, f.entry(0)); },
         "relocation entry 1 \\(0x[0-9a-f]+\\) is listed twice"},
        {"entry dropped", [](filet& f) { f.set(f.table(), f.get(f.table()) - 1); },
         "[a-z ]+ pointer at 0x[0-9a-f]+ is missing from the relocation table"},
        {"null listed", [](filet& f) { f.set(f.entry(0), 0); },
         "[a-z ]+ pointer at 0x[0-9a-f]+ is null but listed for relocation"},
        {"pointer past the end", [](filet& f) { f.set(f.entry(0), uint32_t(f.bytes.size())); },
         "[a-z ]+ at 0x[0-9a-f]+ runs past the end of the file"},
    };
    for (const formatt& format : formats()) {
        ASSERT_EQ(format.refusal(format.file), "") << format.name;
        for (const auto& c : cases) {
            filet f{format.file};
            c.damage(f);
            EXPECT_THAT(format.refusal(f.bytes), ::testing::MatchesRegex(std::string(format.name) + c.fault))
                << c.what;
        }
    }
}

// Counted from the table's N: N = 0 and N = 1 list nothing, so a file with pointers is refused by
// its first pointer, not by the table.
TEST_F(Relocations, AnEmptyTableListsNothing) {
    for (const formatt& format : formats())
        for (uint32_t n : {0u, 1u, uint32_t(-5)}) {
            filet f{format.file};
            f.set(f.table(), n);
            std::string message = format.refusal(f.bytes);
            EXPECT_NE(message.find("is missing from the relocation table"), std::string::npos)
                << format.name << " N = " << int32_t(n) << ": " << message;
        }
}

} // namespace
