// brisk disasm, brisk symbols and the ELF and PE readers of the build step, from the command line down.
#include "platform/selfexe.h"
#include "tools/dbgembed/program.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct resultt {
    int status;
    std::string out;
};

resultt run(const std::string& arguments) {
    const std::string command = std::string("'") + BRISK_TOOL + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    resultt r{-1, ""};
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Tools : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("crash_tools_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& contents) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    fs::path dir;
};

TEST_F(Tools, DisasmPrintsAddressLengthAndText) {
    resultt r = run("disasm --bits 32 '55 8b ec e8 00 00 00 00'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "00401000 1 push      ebp\n00401001 2 mov       ebp,esp\n00401003 5 call      401008\n");
    r = run("disasm --base 0x7f0000001000 4883ec18");
    EXPECT_EQ(r.out, "7f0000001000 4 sub       rsp,0000000000000018\n");
}

TEST_F(Tools, DisasmDecodesAFileLikeTheCaptureWindow) {
    // call to a named routine, an x87 register form (tab kept), then an instruction that runs
    // past the file's end into the zero bytes.
    const std::string code =
        write("code.bin", std::string("\xE8\x07\x00\x00\x00\xD8\xC1\x90\x90\x90\x90\x90\x8B", 13));
    const std::string symbols = write("symbols.txt", "500c CodeDisassemblyWindow::parse\n5000 List::List\n");
    resultt r = run("disasm --bits 32 --file '" + code + "' --base 5000 --symbols '" + symbols + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "0 5 call      CodeDisassemblyWindow::parse\n5 2 fadd\tst(0),st(1)\n7 1 nop\n8 1 nop\n9 1 nop\n"
              "a 1 nop\nb 1 nop\nc 2 mov       eax,[eax]\n");
    r = run("disasm --bits 32 --file '" + code + "' --length 6");
    EXPECT_EQ(r.out, "0 5 call      40100c\n5 2 fadd\tst(0),st(1)\n");
}

TEST_F(Tools, BadCommandLines) {
    const std::string code = write("code.bin", "\x90\x90");
    const struct {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"disasm", 2, "expected the instruction bytes"},
        {"disasm --bits 16 90", 2, "--bits must be 32 or 64"},
        {"disasm 9", 2, "not a string of hexadecimal bytes"},
        {"disasm zz", 2, "not a string of hexadecimal bytes"},
        {"disasm --base 12g4 90", 2, "--base needs a hexadecimal address"},
        {"disasm --bits 32 --base 100000000 90", 2, "must fit 32 bits"},
        {"disasm --file '" + code + "'", 2, "--file needs --bits"},
        {"disasm --bits 64 --file '" + code + "' --length 3", 2, "beyond the 2 bytes"},
        {"disasm --bits 64 --file '" + code + "' --length x", 2, "decimal byte count"},
        {"disasm --bits 64 --file '" + (dir / "missing").string() + "'", 1, "cannot read"},
        {"disasm --bits 64 --file '" + code + "' --symbols '" + write("bad.txt", "1000 ok\nxyz name\n") + "'",
         1, "bad.txt line 2: expected"},
        {"symbols", 2, "expected one executable"},
        {"symbols '" + code + "'", 1, "not an ELF file"},
        {"symbols '" + write("mz.exe", std::string("MZ") + std::string(100, '\0')) + "'", 1,
         "no PE signature"},
        {"symbols '" + std::string(BRISK_EMBED_TOOL) + "'", 1, "no symbol table embedded"},
        {"symbols '" + std::string(BRISK_TOOL) + "' --lookup 10zz", 2, "hexadecimal address"},
        {"symbols '" + std::string(BRISK_TOOL) + "' --lookup 1", 1, "no routine at 1"},
    };
    for (const auto& c : cases) {
        const resultt r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.arguments << "\n" << r.out;
    }
}

TEST_F(Tools, SymbolsListsAndLooksUp) {
    const resultt list = run(std::string("symbols '") + BRISK_TOOL + "'");
    ASSERT_EQ(list.status, 0) << list.out;
    EXPECT_EQ(list.out.rfind("build 13720\n", 0), 0u);
    // A routine line: address, size, name; look up its first byte and a byte inside it.
    std::istringstream lines(list.out);
    std::string line, address, name;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string a, rest;
        unsigned s;
        if (fields >> a >> s && s > 4 && std::getline(fields >> std::ws, rest) &&
            rest.find("::parse") != std::string::npos) {
            address = a, name = rest;
            break;
        }
    }
    ASSERT_FALSE(address.empty()) << "no ::parse routine listed";
    EXPECT_EQ(run(std::string("symbols '") + BRISK_TOOL + "' --lookup " + address).out, name + "\n");
    const unsigned long inside = std::stoul(address, nullptr, 16) + 3;
    char hex[32];
    std::snprintf(hex, sizeof(hex), "0x%lx", inside);
    EXPECT_EQ(run(std::string("symbols '") + BRISK_TOOL + "' --lookup " + hex).out, name + "+3\n");
}

// The ELF reader of the build step checks every offset: cut or scribbled copies of a real program
// are rejected or read, never read outside the file.
TEST(ElfReader, DamagedProgramsAreRejectedSafely) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(exe_loadFile(platform_selfExecutablePath(), &file));
    exe_programt program;
    std::string error;
    ASSERT_TRUE(exe_readProgram(file, &program, &error)) << error;
    EXPECT_TRUE(program.hasBlock);
    EXPECT_GT(program.routines.size(), 100u);

    for (size_t size :
         {size_t{0}, size_t{3}, size_t{63}, size_t{64}, size_t{200}, file.size() / 2, file.size() - 1}) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(size));
        EXPECT_FALSE(exe_readProgram(cut, &program, &error)) << size;
        EXPECT_FALSE(error.empty());
    }
    // Header fields (offsets, counts, entry sizes) scribbled one byte at a time.
    for (size_t at = 16; at < 64; ++at) {
        std::vector<uint8_t> bad(file);
        bad[at] ^= 0xA5;
        exe_readProgram(bad, &program, &error);
    }
}

// The build step on a cross-built Windows program: the table it embeds names each routine at the
// address the toolchain's own nm gives it, and the tool reads the filled block back.
TEST_F(Tools, PeProgramGetsTheTableNmSees) {
#ifndef PE_FIXTURE
    GTEST_SKIP() << "mingw-w64 is not installed: no Windows program to embed a table into";
#else
    const std::string exe = (dir / "fixture.exe").string();
    fs::copy_file(PE_FIXTURE, exe);
    EXPECT_NE(run("symbols '" + exe + "'").out.find("no symbol table embedded"), std::string::npos);
    ASSERT_EQ(std::system(("'" + std::string(BRISK_EMBED_TOOL) + "' '" + exe + "'").c_str()), 0);

    FILE* nm = popen((std::string("'") + PE_NM + "' '" + PE_FIXTURE + "'").c_str(), "r");
    ASSERT_TRUE(nm);
    std::map<std::string, std::string> addressOf;
    char line[512], address[64], kind[8], symbol[400];
    while (std::fgets(line, sizeof(line), nm))
        if (std::sscanf(line, "%63s %7s %399s", address, kind, symbol) == 3) addressOf[symbol] = address;
    pclose(nm);
    const struct {
        const char* symbol;
        const char* name;
    } routines[] = {
        {"main", "main"},
        {"fixture_plain", "fixture_plain"},
        {"_ZL13fixtureStatici", "fixtureStatic"},
        {"_ZNK7fixture5Shape4areaEi", "fixture::Shape::area"},
        {"_ZN7fixture5ShapeC2Ei", "fixture::Shape::Shape"},
        {"_ZN7fixture5ShapeD0Ev", "fixture::Shape::~Shape"},
    };
    for (const auto& r : routines) {
        ASSERT_EQ(addressOf.count(r.symbol), 1u) << r.symbol << " not in nm's list";
        const std::string at = "0x" + addressOf[r.symbol];
        EXPECT_EQ(run("symbols '" + exe + "' --lookup " + at).out, std::string(r.name) + "\n") << r.symbol;
        char inside[32];
        std::snprintf(inside, sizeof(inside), "0x%llx", std::stoull(at, nullptr, 16) + 1);
        EXPECT_EQ(run("symbols '" + exe + "' --lookup " + inside).out, std::string(r.name) + "+1\n")
            << r.symbol;
    }
#endif
}

// The PE reader checks every offset too: cut copies are rejected, scribbled headers, section
// entries and symbol records are read or rejected, never read outside the file.
TEST(PeReader, DamagedProgramsAreRejectedSafely) {
#ifndef PE_FIXTURE
    GTEST_SKIP() << "mingw-w64 is not installed: no Windows program to read";
#else
    std::vector<uint8_t> file;
    ASSERT_TRUE(exe_loadFile(PE_FIXTURE, &file));
    exe_programt program;
    std::string error;
    ASSERT_TRUE(exe_readProgram(file, &program, &error)) << error;
    EXPECT_TRUE(program.hasBlock);
    EXPECT_EQ(program.blockSize, 64u * 1024);

    const size_t pe = file[0x3C] | file[0x3D] << 8;
    for (size_t size :
         {size_t{2}, size_t{0x3F}, pe + 3, pe + 30, pe + 300, file.size() / 2, file.size() - 1}) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(size));
        EXPECT_FALSE(exe_readProgram(cut, &program, &error)) << size;
        EXPECT_FALSE(error.empty());
    }
    // File header, the optional header's start and the first section entries, one byte at a time;
    // then the symbol table's records in steps that reach every field.
    for (size_t at = pe; at < pe + 24 + 32 + 240 + 4 * 40; ++at) {
        std::vector<uint8_t> bad(file);
        bad[at] ^= 0xA5;
        exe_readProgram(bad, &program, &error);
    }
    const size_t symbols =
        file[pe + 12] | file[pe + 13] << 8 | file[pe + 14] << 16 | size_t{file[pe + 15]} << 24;
    for (size_t at = symbols; at < symbols + 18 * 200 && at < file.size(); at += 7) {
        std::vector<uint8_t> bad(file);
        bad[at] = 0xFF;
        exe_readProgram(bad, &program, &error);
    }
#endif
}

} // namespace
