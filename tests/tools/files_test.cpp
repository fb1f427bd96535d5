// Whole-file reading and atomic writing shared by the tools.
#include "tools/files/files.h"

#include "tests/scratch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path scratch() {
    return test_scratch("brisk_files_");
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t entries(const fs::path& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(Files, ReadNamesWhatIsWrong) {
    fs::path dir = scratch() / "read";
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "big") << std::string(100, 'x');
    const std::pair<fs::path, const char*> cases[] = {
        {dir / "folder", ": is a folder, not a file"},
        {dir / "missing", ": no such file"},
        {dir / "big", ": 100 bytes, more than the 10 this reads"},
    };
    for (const auto& [path, expected] : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(files_read(path.string(), bytes, error, 10));
        EXPECT_EQ(error, path.string() + expected);
    }
}

// The asked name holds either the old file or the complete new one, never a part.
TEST(Files, WritesReplaceWholeOrNotAtAll) {
    fs::path dir = scratch() / "write";
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(files_write((dir / "out").string(), std::vector<uint8_t>{'n', 'e', 'w'}, error)) << error;
    EXPECT_EQ(contents(dir / "out"), "new");
    EXPECT_EQ(entries(dir), 1u);
    {
        files_output output((dir / "out").string());
        std::ofstream(output.temporary()) << "half";
        // Not committed: the writer failed part way.
    }
    EXPECT_EQ(contents(dir / "out"), "new");
    EXPECT_EQ(entries(dir), 1u);
    {
        files_output output((dir / "out").string());
        std::ofstream(output.temporary()) << "whole";
        ASSERT_TRUE(output.commit(error)) << error;
    }
    EXPECT_EQ(contents(dir / "out"), "whole");
    EXPECT_EQ(entries(dir), 1u);
    EXPECT_FALSE(files_write((dir / "no" / "out").string(), std::vector<uint8_t>{}, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_FALSE(files_write(dir.string(), std::vector<uint8_t>{}, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

// An output that is an input, by any name that leads to it, is refused naming both; the input
// stays as it was. Another file, even beside it, is an output like any other.
TEST(Files, InputsAreNeverReplaced) {
    fs::path dir = scratch() / "inputs";
    fs::create_directories(dir / "folder" / "deep");
    std::ofstream(dir / "read") << "read";
    std::ofstream(dir / "folder" / "deep" / "member") << "member";
    fs::create_symlink("read", dir / "link");
    fs::create_hard_link(dir / "read", dir / "hard");
    fs::create_directory_symlink("folder", dir / "folder-link");
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(files_read((dir / "read").string(), bytes, error)) << error;
    files_noteInput((dir / "folder").string());

    const struct {
        fs::path output;
        std::string input; // how the message names the input; empty: not an input
    } cases[] = {
        {dir / "read", (dir / "read").string()},
        {dir / "link", (dir / "read").string()},
        {dir / "hard", (dir / "read").string()},
        {dir / "folder" / "deep" / "member",
         (dir / "folder" / "deep" / "member").string() + " in " + (dir / "folder").string()},
        {dir / "folder-link" / "deep" / "member",
         (dir / "folder-link" / "deep" / "member").string() + " in " + (dir / "folder").string()},
        {dir / "folder" / "deep" / "new", ""},
    };
    for (const auto& c : cases) {
        std::string before = contents(c.output);
        bool written = files_write(c.output.string(), std::vector<uint8_t>{'x'}, error);
        if (c.input.empty()) {
            EXPECT_TRUE(written) << c.output << ": " << error;
            continue;
        }
        EXPECT_FALSE(written) << c.output;
        EXPECT_EQ(error, c.output.string() + ": the output would overwrite the input " + c.input);
        EXPECT_EQ(contents(c.output), before) << c.output;
    }
}

// A file replaced keeps its permissions; a new one gets the asked mode less the umask.
TEST(Files, ReplacedFilesKeepTheirMode) {
    fs::path dir = scratch() / "modes";
    fs::create_directories(dir);
    const struct {
        mode_t umask;
        int before; // -1: no file yet
        unsigned newMode;
        int after;
    } cases[] = {
        {022, 0755, FILES_MODE_PROGRAM, 0755}, {027, 0750, FILES_MODE_DATA, 0750},
        {022, 0600, FILES_MODE_DATA, 0600},    {022, -1, FILES_MODE_PROGRAM, 0755},
        {027, -1, FILES_MODE_PROGRAM, 0750},   {022, -1, FILES_MODE_DATA, 0644},
    };
    for (const auto& c : cases) {
        fs::path out = dir / "out";
        fs::remove(out);
        if (c.before >= 0) {
            std::ofstream(out) << "old";
            ::chmod(out.c_str(), mode_t(c.before));
        }
        mode_t saved = ::umask(c.umask);
        std::string error;
        bool written = files_write(out.string(), std::vector<uint8_t>{'n'}, error, c.newMode);
        ::umask(saved);
        ASSERT_TRUE(written) << error;
        struct stat st;
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 07777), c.after)
            << std::oct << "umask " << c.umask << ", before " << c.before;
    }
}

// Runs body in a child process and returns its wait status.
template <typename Body> int inChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// An interrupt while a file is being written removes it and ends the process by that signal.
TEST(Files, InterruptsRemoveWhatWasBeingWritten) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        fs::path dir = scratch() / ("interrupt" + std::to_string(signal));
        fs::create_directories(dir);
        int status = inChild([&] {
            files_output output((dir / "out").string());
            std::ofstream(output.temporary()) << "half";
            ::raise(signal);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(entries(dir), 0u) << "signal " << signal;
    }
}

// Files written together: when one cannot be written whole (here a file-size limit, as on a full
// disk), none of them appears.
TEST(Files, SeveralFilesAllOrNone) {
    fs::path dir = scratch() / "together";
    fs::create_directories(dir);
    std::vector<uint8_t> small(100, 's'), large(64 * 1024, 'l');
    int status = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        bool written = files_writeAll({{(dir / "a.jpg").string(), &small},
                                       {(dir / "b.jpg").string(), &small},
                                       {(dir / "scene.z3d").string(), &large}},
                                      error);
        _exit(!written && error.find("scene.z3d: cannot write: File too large") != std::string::npos ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(entries(dir), 0u);
    std::string error;
    ASSERT_TRUE(
        files_writeAll({{(dir / "a.jpg").string(), &small}, {(dir / "scene.z3d").string(), &large}}, error))
        << error;
    EXPECT_EQ(entries(dir), 2u);
}

} // namespace
