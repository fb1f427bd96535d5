// The symbol table: its number format, name forms, lookups, damaged blocks, and the table that
// the build step embedded into this very program.
#include "crash/dbg_write.h"
#include "crash/symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects what dbg_putSize() appends to an empty vector, so that a case can compare the whole
// encoding at once.
std::vector<uint8_t> sizeBytes(uint32_t size) {
    std::vector<uint8_t> out;
    dbg_putSize(out, size);
    return out;
}

// Each byte holds 7 bits, highest group first, with the top bit set on every byte but the last. So
// 336 = 2 * 128 + 80 becomes 0x82, 0x50, and a full 32-bit value needs five bytes, the first
// carrying only its top 4 bits (0x8F).
TEST(SymbolTable, SizesAreVariableLengthNumbers) {
    const struct {
        uint32_t size;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {336, {0x82, 0x50}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0xFFFFFFFFu, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) EXPECT_EQ(sizeBytes(c.size), c.bytes) << c.size;
}

// The table holds offsets from the start of the image, so the lookups on the sample table ask for
// IMAGE plus an offset.
const uintptr_t IMAGE = 0x10000000;

// Routines at 0x1000 (three names: two of size 0), 0x1150, 0x1200, 0x1300 …
std::vector<uint8_t> sampleTable() {
    // A routine's size is the distance to the next start: 0x1150 - 0x1000 = 0x150, and 0 between
    // names sharing 0x1000. The last routine ends at 0x1480 while the segment of 0x500 bytes
    // reaches to 0x1500, so the tests can tell the two limits apart.
    return dbg_buildTable(
        {
            {0x1000, "menu_paint"},
            {0x1000, "List::List"},
            {0x1000, "CodeDisassemblyWindow::~CodeDisassemblyWindow"},
            {0x1150, "CodeDisassemblyWindow::parse"},
            {0x1200, "ns::Grid<int>::Grid"},
            {0x1300, "(anonymous namespace)::helper"},
            {0x1400, "List::operator=="},
        },
        {{0x1000, 0x500}}, 0x1480, DBG_BUILD_NUMBER);
}

class SymbolLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        table = sampleTable();
        ASSERT_EQ(dbg_useTable(table.data(), table.size(), IMAGE), 1);
    }
    // The table in use is shared by the whole program, not held by the fixture, so it is dropped
    // before its bytes go away.
    void TearDown() override { dbg_useTable(nullptr, 0, 0); }
    std::vector<uint8_t> table;
};

std::string nameAt(uintptr_t address) {
    char text[DBG_NAME_SIZE];
    // With the buffer full of 'x', a failed lookup that leaves the text untouched is caught by the
    // check below, which wants an empty text whenever nothing is found.
    std::memset(text, 'x', sizeof(text));
    const int found = GetRoutineByAddr(address, text);
    EXPECT_EQ(found != 0, text[0] != 0) << std::hex << address;
    return text;
}

// 0x1001 and 0x114F lie inside a routine and still give no name: GetRoutineByAddr() wants the
// exact start, unlike dbg_findRoutine() in the next test.
TEST_F(SymbolLookup, NamesOnlyAtARoutinesFirstByte) {
    const struct {
        uintptr_t address;
        const char* name;
    } cases[] = {
        {0x1000, "CodeDisassemblyWindow::~CodeDisassemblyWindow"}, // the last of the names sharing 0x1000
        {0x1001, ""},
        {0x1150, "CodeDisassemblyWindow::parse"},
        {0x114F, ""},
        {0x1200, "ns::Grid<int>::Grid"},
        {0x1300, "(anonymous namespace)::helper"},
        {0x1400, "List::operator=="},
        {0x0FFF, ""},  // below the first routine
        {0x1480, ""},  // the end of the last routine
        {0x90000, ""}, // far beyond
    };
    for (const auto& c : cases) EXPECT_EQ(nameAt(IMAGE + c.address), c.name) << std::hex << c.address;
}

TEST_F(SymbolLookup, AnyAddressInsideARoutineFindsIt) {
    dbg_routinet r;
    // 0x11FF is the last byte before the next start at 0x1200, so the search must go back to the
    // routine at 0x1150.
    ASSERT_EQ(dbg_findRoutine(IMAGE + 0x11FF, &r), 1);
    // The name comes back in four pieces; joining them also shows that tilde is empty for a
    // routine that is not a destructor.
    EXPECT_EQ(std::string(r.className) + r.separator + r.tilde + r.member, "CodeDisassemblyWindow::parse");
    EXPECT_EQ(r.start, IMAGE + 0x1150);
    ASSERT_EQ(dbg_findRoutine(IMAGE + 0x147F, &r), 1);
    EXPECT_EQ(std::string(r.member), "operator==");
    EXPECT_EQ(dbg_findRoutine(IMAGE + 0x1480, &r), 0);
    // The segment covers 0x1000 to 0x14FF, so it still contains addresses past the last routine's
    // end at 0x1480.
    EXPECT_EQ(dbg_inSegment(IMAGE + 0x14FF), 1);
    EXPECT_EQ(dbg_inSegment(IMAGE + 0x1500), 0);
    EXPECT_EQ(dbg_tableBuild(), DBG_BUILD_NUMBER);
}

TEST_F(SymbolLookup, EntriesUseTheClassList) {
    // Header: class list position, class and name list lengths; the list holds each class once.
    auto read32 = [&](size_t at) {
        return table[at] | table[at + 1] << 8 | table[at + 2] << 16 | table[at + 3] << 24;
    };
    // The stored position counts from the end of the 20-byte header.
    const size_t classes = 20 + read32(4);
    const std::string classList(reinterpret_cast<const char*>(&table[classes]), read32(8));
    // The length is given because the text contains zero bytes: 5 + 22 + 14 + 22 = 63, terminators
    // included. Classes stand in order of first use, and List is not repeated for operator==.
    EXPECT_EQ(classList,
              std::string("List\0CodeDisassemblyWindow\0ns::Grid<int>\0(anonymous namespace)\0", 63));
    // "List::List" is class 0, constructor: bytes 1, 1, 1.
    const uint8_t* names = &table[classes + read32(8)];
    // The names follow the class list directly. A routine without a class is stored as plain text,
    // here 10 characters and a 0, so the next entry starts at byte 11.
    const std::vector<uint8_t> first(names, names + 11);
    EXPECT_EQ(first, std::vector<uint8_t>({'m', 'e', 'n', 'u', '_', 'p', 'a', 'i', 'n', 't', 0}));
    EXPECT_EQ(std::vector<uint8_t>(names + 11, names + 15), std::vector<uint8_t>({1, 1, 1, 0}));
    // Against the entry before, the second byte moves on to class 1 and the third says destructor
    // instead of constructor. No byte before the end is 0, which leaves 0 free to close the entry.
    EXPECT_EQ(std::vector<uint8_t>(names + 15, names + 19), std::vector<uint8_t>({1, 2, 2, 0}));
    EXPECT_STREQ(GetNameFromHeap(reinterpret_cast<const char*>(&table[classes]), 1), "CodeDisassemblyWindow");
}

TEST(SymbolTable, SpecialMembersAndManyClasses) {
    // A hand-made entry: class 0, byte 2 = 5 (a special member).
    std::vector<uint8_t> block = dbg_buildTable({{0, "Alpha::run"}, {0x10, "plain"}}, {}, 0x20, 7);
    const size_t classes = 20 + (block[4] | block[5] << 8);
    const size_t names = classes + (block[8] | block[9] << 8);
    // This is the byte where 1 means constructor and 2 destructor; for 5 the lookup must fall back
    // to a fixed text.
    block[names + 2] = 5;
    ASSERT_EQ(dbg_useTable(block.data(), block.size(), 0), 1);
    char text[DBG_NAME_SIZE];
    GetRoutineByAddr(0, text);
    EXPECT_STREQ(text, "Alpha::(special)");

    // More classes than two index digits below 0x20 can number: the rest are stored plainly.
    std::vector<dbg_routinedeft> many;
    for (uint32_t i = 0; i < 4000; ++i) many.push_back({i * 4, "C" + std::to_string(i) + "::f"});
    std::vector<uint8_t> big = dbg_buildTable(many, {}, 4000 * 4, 7);
    ASSERT_EQ(dbg_useTable(big.data(), big.size(), 0), 1);
    // A name must read the same whichever way its entry is stored, so the samples include the
    // neighbours 3967 and 3968 and the last class.
    for (uint32_t i : {0u, 129u, 3967u, 3968u, 3999u}) {
        GetRoutineByAddr(i * 4, text);
        EXPECT_EQ(std::string(text), "C" + std::to_string(i) + "::f");
    }
    dbg_useTable(nullptr, 0, 0);
}

TEST(SymbolTable, DamagedTablesFindNothing) {
    const std::vector<uint8_t> good = sampleTable();
    char text[DBG_NAME_SIZE];
    dbg_routinet r;
    // Every truncation, and every single byte of the header and the lists overwritten with 0xFF.
    for (size_t size = 0; size < good.size(); ++size) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
        dbg_useTable(cut.data(), cut.size(), IMAGE);
        for (uintptr_t a : {0x1000u, 0x1150u, 0x1400u, 0x1479u}) {
            GetRoutineByAddr(IMAGE + a, text);
            dbg_findRoutine(IMAGE + a, &r);
        }
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad(good);
        bad[at] = 0xFF;
        dbg_useTable(bad.data(), bad.size(), IMAGE);
        for (uintptr_t a : {0x1000u, 0x1150u, 0x1200u, 0x1400u, 0x1479u}) {
            GetRoutineByAddr(IMAGE + a, text);
            dbg_findRoutine(IMAGE + a, &r);
            dbg_inSegment(IMAGE + a);
        }
    }
    // 24 bytes keep the header whole but cut off the lists it points to, so the table is refused.
    // The table from the loop must not stay in use after that, and the text must come back empty.
    std::vector<uint8_t> header(good.begin(), good.begin() + 24);
    EXPECT_EQ(dbg_useTable(header.data(), header.size(), IMAGE), 0);
    EXPECT_EQ(GetRoutineByAddr(IMAGE + 0x1000, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(dbg_useTable(nullptr, 0, 0), 0);
    EXPECT_EQ(dbg_tableBuild(), 0);
}

TEST(SymbolTable, NamesAreSplitAndShortened) {
    const struct {
        const char* demangled;
        const char* shortName;
        const char* className;
        const char* member;
    } cases[] = {
        {"menu_paint", "menu_paint", "", "menu_paint"},
        {"CodeDisassemblyWindow::parse()", "CodeDisassemblyWindow::parse", "CodeDisassemblyWindow", "parse"},
        {"List::remove(ListNode*)", "List::remove", "List", "remove"},
        {"ns::Grid<std::pair<int, int> >::at(int) const", "ns::Grid<std::pair<int, int> >::at",
         "ns::Grid<std::pair<int, int> >", "at"},
        {"(anonymous namespace)::put(disasm_statet const*, char*, char const*)", "(anonymous namespace)::put",
         "(anonymous namespace)", "put"},
        {"List::operator()(int)", "List::operator()", "List", "operator()"},
        {"operator<<(std::ostream&, A const&)", "operator<<", "", "operator<<"},
        {"a::b::f(void (*)(int)) [clone .cold]", "a::b::f [clone .cold]", "a::b", "f [clone .cold]"},
        {"run(std::vector<std::string, std::allocator<std::string> > const&)", "run", "", "run"},
    };
    // The short name loses the parameter list and a trailing const but keeps a clone suffix. The
    // parentheses of operator() and (anonymous namespace) belong to the name. The split is at the
    // last :: outside template arguments, so the one in std::pair does not count.
    for (const auto& c : cases) {
        const std::string shortName = dbg_shortName(c.demangled);
        EXPECT_EQ(shortName, c.shortName);
        std::string cls, member;
        dbg_splitName(shortName, &cls, &member);
        EXPECT_EQ(cls, c.className) << c.demangled;
        EXPECT_EQ(member, c.member) << c.demangled;
    }
}

// A routine of this program, named through the table that the build step embedded.
struct ProbeWindow {
    __attribute__((noinline)) static int parse(int x);
};
int ProbeWindow::parse(int x) {
    // The body has to be longer than two bytes, because the test looks up address + 2 and expects
    // this routine.
    return x * 3 + 1;
}

TEST(EmbeddedTable, NamesThisProgramsRoutines) {
    // Must come before the lookups: it puts the program's own table in use, where other tests have
    // left none.
    InitDBG();
    ASSERT_EQ(dbg_tableBuild(), DBG_BUILD_NUMBER) << "the build step did not fill this program's table";
    const uintptr_t address = reinterpret_cast<uintptr_t>(&ProbeWindow::parse);
    char text[DBG_NAME_SIZE];
    ASSERT_EQ(GetRoutineByAddr(address, text), 1);
    EXPECT_STREQ(text, "(anonymous namespace)::ProbeWindow::parse");
    EXPECT_EQ(GetRoutineByAddr(address + 1, text), 0);
    dbg_routinet r;
    ASSERT_EQ(dbg_findRoutine(address + 2, &r), 1);
    EXPECT_EQ(r.start, address);
    EXPECT_EQ(dbg_inSegment(address), 1);
    // A local variable lives on the stack, outside the program's code.
    EXPECT_EQ(dbg_inSegment(reinterpret_cast<uintptr_t>(&text)), 0);
}

} // namespace
