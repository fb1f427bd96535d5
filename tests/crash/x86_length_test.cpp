// Instruction lengths against objdump on real code: every instruction start that objdump finds in
// a corpus must be found by walking the decoder from the section's first byte.
//
// Corpora, made at test time: hand-written forms assembled with `as --32` and `as --64`, a C file
// compiled to 32-bit code, and the object files of the project's own libraries (64-bit).
#include "crash/x86.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The starts are indexes into bytes, which holds the section from its offset 0 without gaps.
struct sectiont {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<size_t> starts; // offsets of objdump's instructions
};

// *status receives the raw value of pclose(), or -1 if the command could not be started, so 0
// alone means success.
std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

bool haveTool(const char* tool) {
    int status;
    run(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
    return status == 0;
}

// The executable sections of an object file as objdump disassembles them (all bytes, -z keeps
// runs of zeros).
std::vector<sectiont> disassemble(const std::string& object) {
    int status;
    // -w and a width of 16 bytes keep each instruction on a single line, since no x86 instruction
    // is longer than 15 bytes. The parsing below relies on that.
    std::istringstream text(run("objdump -d -z -w --insn-width=16 '" + object + "' 2>/dev/null", &status));
    std::vector<sectiont> sections;
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("Disassembly of section ", 0) == 0) {
            // 23 is the length of the heading's fixed text; the rest is the section's name with
            // its colon.
            sections.push_back({line.substr(23), {}, {}});
            continue;
        }
        // An instruction line looks like "   4:", a tab, the bytes, a tab and the text. Only
        // spaces and hexadecimal digits may stand before the colon, which rules out the other
        // lines objdump prints.
        const size_t colon = line.find(":\t");
        if (sections.empty() || colon == std::string::npos ||
            line.find_first_not_of(" 0123456789abcdef") != colon)
            continue;
        const size_t offset = std::stoul(line.substr(0, colon), nullptr, 16);
        // If no second tab follows, the bytes run to the end of the line: the count passed to
        // substr() is then huge and gets cut to what is there.
        const size_t bytesEnd = line.find('\t', colon + 2);
        std::istringstream hex(line.substr(colon + 2, bytesEnd - colon - 2));
        sectiont& s = sections.back();
        if (offset != s.bytes.size()) continue; // a gap cannot happen with -z; ignore the line
        s.starts.push_back(offset);
        std::string byte;
        while (hex >> byte) s.bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return sections;
}

// Sums over all sections of a corpus. The counts are complete, while misses keeps only the first
// 20 descriptions.
struct tallyt {
    size_t objdump = 0, found = 0, extra = 0;
    std::vector<std::string> misses;
};

// Walks the section with the decoder alone, each instruction starting where the one before ended,
// then compares the two sets of starts. A single wrong length shifts the walk, so one error can
// show up as several misses and extras.
void compare(const sectiont& section, int mode, const std::string& where, tallyt* tally) {
    std::vector<uint8_t> buffer(section.bytes);
    // Zero bytes after the end let the decoder read a whole instruction even from the section's
    // last byte. The loop below stops at the real size, so no walk starts in them.
    buffer.resize(buffer.size() + 16, 0);
    std::set<size_t> ours;
    for (size_t at = 0; at < section.bytes.size();) {
        ours.insert(at);
        char text[DISASM_TEXT_SIZE];
        // disasm_inst() returns the position after the instruction, and the loop ends only because
        // that moves forward. The address is given as 0, as only the length matters here.
        at = static_cast<size_t>(disasm_inst(buffer.data() + at, 0, text, mode) - buffer.data());
    }
    const std::set<size_t> theirs(section.starts.begin(), section.starts.end());
    tally->objdump += theirs.size();
    for (size_t start : theirs) {
        if (ours.count(start)) {
            ++tally->found;
        } else if (tally->misses.size() < 20) {
            // The instruction of ours that covers the missed start.
            auto it = ours.upper_bound(start);
            // upper_bound() gives our first start beyond the missed one, so one step back is the
            // instruction that runs across it. With ours at 0, 3 and 7 and a miss at 5, it gives 7
            // and the step leads to 3.
            const size_t at = *--it;
            char text[DISASM_TEXT_SIZE];
            const size_t end =
                static_cast<size_t>(disasm_inst(buffer.data() + at, 0, text, mode) - buffer.data());
            std::string hex;
            // Room for two digits, a space and the terminator.
            char b[4];
            for (size_t i = at; i < end && i < at + 16; ++i)
                std::snprintf(b, sizeof(b), "%02x ", buffer[i]), hex += b;
            tally->misses.push_back(where + " " + section.name + "+" + std::to_string(at) + ": " + hex +
                                    "-> \"" + text + "\" (objdump starts at +" + std::to_string(start) + ")");
        }
    }
    for (size_t start : ours)
        if (!theirs.count(start)) ++tally->extra;
}

// Prints the figures even when all is well, and records them as properties of the running test. An
// empty corpus shows 0 % instead of dividing by zero.
void report(const char* corpus, const tallyt& tally) {
    std::printf("corpus %s: %zu of %zu objdump instruction starts found (%.3f%%), %zu starts of ours not in "
                "objdump's\n",
                corpus, tally.found, tally.objdump, tally.objdump ? 100.0 * tally.found / tally.objdump : 0.0,
                tally.extra);
    for (const std::string& miss : tally.misses) std::printf("  missed: %s\n", miss.c_str());
    ::testing::Test::RecordProperty(std::string(corpus) + "_found", std::to_string(tally.found));
    ::testing::Test::RecordProperty(std::string(corpus) + "_objdump", std::to_string(tally.objdump));
}

class X86Length : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveTool("objdump") || !haveTool("as")) GTEST_SKIP() << "objdump and as (binutils) are needed";
        // The process id keeps test programs running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("x86_length_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        // TearDown() also runs after a skip in SetUp(), when dir was never set. The error code
        // keeps a failed removal from throwing.
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
    std::string assemble(const std::string& source, const char* flag) {
        // The flag is part of the object's name, so one source assembled both ways gives two
        // files.
        const std::string object = (dir / (fs::path(source).stem().string() + flag + ".o")).string();
        int status;
        const std::string output =
            run(std::string("as ") + flag + " -o '" + object + "' '" + source + "' 2>&1", &status);
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and the path is returned anyway.
        EXPECT_EQ(status, 0) << output;
        return object;
    }
    fs::path dir;
};

void expectAllFound(const char* corpus, const std::vector<std::string>& objects, int mode) {
    tallyt tally;
    for (const std::string& object : objects)
        for (const sectiont& section : disassemble(object))
            compare(section, mode, fs::path(object).filename(), &tally);
    report(corpus, tally);
    // Without this check, an objdump that lists nothing would pass the next two with 0 equal to 0.
    EXPECT_GT(tally.objdump, 0u) << corpus;
    EXPECT_EQ(tally.found, tally.objdump) << corpus << ": instruction starts missed";
    EXPECT_EQ(tally.extra, 0u) << corpus << ": starts that objdump does not have";
}

TEST_F(X86Length, HandWrittenFormsIn32BitCode) {
    expectAllFound("as32", {assemble(BRISK_SOURCE_DIR "/tests/crash/corpus32.s", "--32")}, DISASM_MODE32);
}

TEST_F(X86Length, CompiledCIn32BitCode) {
    if (!haveTool("gcc")) GTEST_SKIP() << "gcc is needed to compile the 32-bit corpus";
    std::vector<std::string> objects;
    for (const char* options :
         {"-O0", "-O2", "-Os -fomit-frame-pointer", "-O3 -march=pentium3 -funroll-loops"}) {
        // The number of objects so far makes each name unique: c32_0.s to c32_3.s. Stopping at
        // assembly sends this code through the same assemble() as the hand-written forms.
        const std::string assembly = (dir / ("c32_" + std::to_string(objects.size()) + ".s")).string();
        int status;
        const std::string output = run(std::string("gcc -m32 -S ") + options + " -o '" + assembly + "' '" +
                                           BRISK_SOURCE_DIR "/tests/crash/corpus32.c' 2>&1",
                                       &status);
        // A 64-bit gcc may come without 32-bit support, which says nothing about the decoder, so
        // the test is skipped rather than failed.
        if (status != 0) GTEST_SKIP() << "gcc cannot make 32-bit code here: " << output;
        objects.push_back(assemble(assembly, "--32"));
    }
    expectAllFound("gcc32", objects, DISASM_MODE32);
}

TEST_F(X86Length, HandWrittenFormsIn64BitCode) {
    expectAllFound("as64", {assemble(BRISK_SOURCE_DIR "/tests/crash/corpus64.s", "--64")}, DISASM_MODE64);
}

// The compiled code of the project itself: the object files of every brisk_* library built so far
// (at least the crash reporter's own, which this test links).
TEST_F(X86Length, ProjectObjectFiles) {
    std::vector<std::string> objects;
    for (const auto& entry : fs::recursive_directory_iterator(BRISK_BINARY_DIR)) {
        const std::string path = entry.path().string();
        // The path picks out the build folders that CMake names after its targets, so objects of
        // targets with other names stay out. How large the corpus is depends on what has been
        // built.
        if (entry.is_regular_file() && entry.path().extension() == ".o" &&
            path.find("/CMakeFiles/brisk_") != std::string::npos)
            objects.push_back(path);
    }
    ASSERT_FALSE(objects.empty()) << "no object files of the brisk_* libraries under " << BRISK_BINARY_DIR;
    expectAllFound("project64", objects, DISASM_MODE64);
}

} // namespace
