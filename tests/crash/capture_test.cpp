// The crash reporter end to end, without a display: a victim program faults, the report reaches
// standard error and "crashinfo.txt", and the process ends with exit status -1.
#include "victim.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <sys/wait.h>

namespace {

struct faultcaset {
    const char* fault;
    const char* reason;   // the reason line's text after "Crash reason: "
    const char* mnemonic; // the faulting instruction as the disassembly shows it
    // A breakpoint traps after its one-byte instruction has run, so RIP is then fault + 1; the
    // other faults leave RIP on the instruction itself.
    int ripAfterFault;    // RIP lies this many bytes past the faulting instruction
};

const faultcaset faultCases[] = {
    {"null-write", "Access Violation writing address 00000000", "mov", 0},
    {"unmapped-read", "Access Violation reading address ", "mov", 0},
    {"divide", "Integer Divide-by-Zero", "idiv", 0},
    {"illegal", "Illegal instruction", "ud2", 0},
    {"breakpoint", "Breakpoint", "int", 1},
    {"exception", "Unhandled C++ Exception (std::runtime_error)", "call", 0},
};

// GoogleTest finds this by argument type and prints the fault's name for a failing parameter
// instead of its raw bytes.
void PrintTo(const faultcaset& c, std::ostream* out) {
    *out << c.fault;
}

// The report's line that holds part, or an empty text.
std::string lineWith(const std::string& report, const std::string& part) {
    // getline drops only the LF, so a line taken from the saved file keeps its CR; callers match
    // such lines by prefix or part.
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) return line;
    return "";
}

// Checks what a finished report must have: exit status, one title, one end line, a saved copy
// equal to the printed one, and one heading for each announced thread. An ASSERT in here leaves
// only this function, so the calling test goes on.
void expectCompleteReport(const victimrunt& run) {
    // An exit status of -1 reaches the parent as 255, since only its low 8 bits are kept.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << "status " << run.status << "\n"
                                                                         << run.err;
    EXPECT_EQ(countOf(run.err, "Trapbox crash report -- build 13720\n"), 1) << run.err;
    EXPECT_EQ(countOf(run.err, "\n-- End of report\n"), 1);
    ASSERT_TRUE(run.saved) << "no crashinfo.txt";
    EXPECT_EQ(countOf(run.err, "crash report written to "), 1) << run.err;
    // Every line ends in CR LF; only a routine's name line inside a disassembly line has a bare LF.
    EXPECT_EQ(countOf(run.file, "\n") - countOf(run.file, "\r\n"), countOf(run.file, ": \n"));
    size_t start = run.err.find("Trapbox crash report");
    ASSERT_NE(start, std::string::npos);
    // 17 is the length of the end line with its LF, so the compared stretch runs from the title
    // through that line and leaves out whatever else was printed.
    EXPECT_EQ(withoutCarriageReturns(run.file),
              run.err.substr(start, run.err.find("-- End of report\n") + 17 - start));
    for (const auto& [id, name] : run.threads) {
        char line[64];
        std::snprintf(line, sizeof line, "Thread %08x (%s)", id, name.c_str());
        EXPECT_EQ(countOf(run.file, line), 1) << line;
    }
}

// Each fault is raised once on each of the two threads, which makes 6 x 2 = 12 tests.
class FaultReport : public ::testing::TestWithParam<std::tuple<faultcaset, const char*>> {};

TEST_P(FaultReport, NamesTheFaultItsPlaceAndTheThreads) {
    const auto& [c, thread] = GetParam();
    victimdirt dir;
    victimrunt run = dir.run(std::string(c.fault) + " " + thread);
    expectCompleteReport(run);
    ASSERT_EQ(run.threads.size(), 2u);
    EXPECT_EQ(countOf(run.err, "Crash reason: "), 1);
    // The reason is matched as part of the line, because the unmapped read's address is known only
    // at run time; it is checked further down.
    EXPECT_NE(lineWith(run.err, std::string("Crash reason: ") + c.reason), "") << run.err;

    std::string rip = lineWith(run.err, "CS:RIP = ");
    uintptr_t routine = run.announced["routine"];
    uintptr_t fault;
    // The victim announces a fault address only where the faulting instruction is known
    // beforehand.
    if (run.announced.count("fault")) {
        fault = run.announced["fault"];
        EXPECT_EQ(rip, "CS:RIP = 0033:" + hex16(fault + c.ripAfterFault));
    } else {
        // An exception: the throw site is a call inside the throwing routine.
        EXPECT_EQ(rip.rfind("CS:RIP = 0033:", 0), 0u) << rip;
        // Searching from index 4 skips the colon inside "CS:RIP" and finds the one after 0033; the
        // hex digits behind it are the address.
        fault = std::stoull(rip.substr(rip.find(':', 4) + 1), nullptr, 16);
        // The bound of 128 bytes relies on the throwing routine staying short.
        EXPECT_TRUE(fault > routine && fault < routine + 128) << rip;
    }
    if (std::string(c.fault) == "unmapped-read") {
        EXPECT_NE(lineWith(run.err, "reading address " + hexAddress(run.announced["data"])), "");
    }

    // The mark belongs on the faulting instruction, not on RIP; for the breakpoint the two differ
    // by one byte.
    std::string marked = lineWith(run.file, "      <-- FAULT");
    EXPECT_EQ(marked.rfind(hexAddress(fault) + ": ", 0), 0u) << marked;
    EXPECT_NE(marked.find(c.mnemonic), std::string::npos) << marked;

    // Searches from the first thread heading on, so a routine name printed earlier in the report
    // cannot satisfy the checks.
    std::string stack = run.file.substr(run.file.find("Thread "));
    EXPECT_NE(stack.find("victim_inner"), std::string::npos) << stack;
    EXPECT_NE(stack.find("victim_outer"), std::string::npos) << stack;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultReport,
                         ::testing::Combine(::testing::ValuesIn(faultCases),
                                            ::testing::Values("main", "second")),
                         [](const auto& info) {
                             std::string name =
                                 std::string(std::get<0>(info.param).fault) + "_" + std::get<1>(info.param);
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "null-write" on "main" becomes "null_write_main".
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST(CrashCapture, TwoThreadsFaultingAtOnceGiveOneReport) {
    victimdirt dir;
    victimrunt run = dir.run("both main");
    expectCompleteReport(run);
    EXPECT_EQ(countOf(run.err, "Crash reason: "), 1);
}

TEST(CrashCapture, OtherRegisteredThreadsAreStoppedBeforeTheReport) {
    victimdirt dir;
    victimrunt run = dir.run("divide main tick");
    size_t report = run.err.find("Trapbox crash report");
    ASSERT_NE(report, std::string::npos) << run.err;
    // rfind looks backwards from the title and find looks forwards, so ticks must appear before
    // the report and none after it has begun.
    EXPECT_NE(run.err.rfind("~tick~", report), std::string::npos) << "the second thread never ran";
    EXPECT_EQ(run.err.find("~tick~", report), std::string::npos) << "the second thread ran on";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255);
}

TEST(CrashCapture, FaultWhileHoldingTheRegistryLockIsReported) {
    victimdirt dir;
    victimrunt run = dir.run("in-registry main");
    expectCompleteReport(run);
    EXPECT_NE(lineWith(run.err, "Crash reason: Access Violation writing"), "");
}

// A signal handler cannot run on a stack that is used up, so this report depends on a separate
// signal stack for the faulting thread.
TEST(CrashCapture, StackOverflowIsReportedFromTheAlternateStack) {
    victimdirt dir;
    victimrunt run = dir.run("stack-overflow second");
    expectCompleteReport(run);
    EXPECT_NE(lineWith(run.err, "Crash reason: Access Violation writing"), "");
}

TEST(CrashCapture, AfterDisasmFreeFaultsAreNoLongerCaught) {
    victimdirt dir;
    victimrunt run = dir.run("null-write main free");
    // With the default action back in place, the signal itself kills the process, so there is no
    // exit status 255 to look for.
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << run.status;
    EXPECT_EQ(run.err.find("Crash reason"), std::string::npos);
    EXPECT_FALSE(run.saved);
}

// A program copied into a folder it cannot write to still leaves its report: in the state folder,
// else the current folder; standard error names the file.
TEST(CrashCapture, TheReportGoesWhereItCanBeWritten) {
    // Folder permissions do not stop root: as root, the victim runs as nobody.
    std::string runAs;
    if (geteuid() == 0) {
        if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "root without setpriv";
        runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    struct {
        const char* environment; // $D is the test's folder
        const char* folder;      // where the report must go, from $D
    } cases[] = {
        {"XDG_STATE_HOME=$D/w/state HOME=$D/w/home", "w/state/brisk"},
        {"-u XDG_STATE_HOME HOME=$D/w/home", "w/home/.local/state/brisk"},
        // A relative state folder is none.
        {"XDG_STATE_HOME=w/state HOME=$D/w/home", "w/home/.local/state/brisk"},
        // No state folder can be made: the current folder.
        {"XDG_STATE_HOME=$D/locked/state HOME=$D/locked", "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        victimdirt dir;
        const std::string& d = dir.path;
        namespace fs = std::filesystem;
        fs::create_directories(d + "/ro");
        // The move must come before the folder loses its write permission, since renaming into a
        // folder writes to it.
        fs::rename(d + "/crash_victim", d + "/ro/crash_victim");
        fs::create_directories(d + "/w");
        fs::create_directories(d + "/locked");
        // Lets the other user pass through the test's folder to reach the program.
        fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(d + "/w", fs::perms::all);
        // Without write permission no file can be created inside, but the folder can still be
        // entered and its programs run.
        const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(d + "/ro", readOnly);
        fs::permissions(d + "/locked", readOnly);
        std::string environment = c.environment;
        // Replaces every $D, since a case may hold two; the loop would not end if the folder's own
        // path contained "$D".
        for (size_t at; (at = environment.find("$D")) != std::string::npos;) environment.replace(at, 2, d);
        // Also decides the relative case: "w/state" taken from here would end up in w/w/state, not
        // in the expected folder.
        dir.cwd = d + "/w";
        // env sets the variables first and then starts setpriv, if needed, which starts the victim
        // under the other user.
        dir.program = "env " + environment + " " + runAs + d + "/ro/crash_victim";
        victimrunt run = dir.run("divide main");

        std::string expected = d + "/" + c.folder + "/crashinfo.txt";
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status << "\n" << run.err;
        EXPECT_NE(run.err.find("crash report written to " + expected + "\n"), std::string::npos) << run.err;
        std::ifstream in(expected, std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The end line, read in binary mode with its CR LF, shows that the file was written to its
        // end.
        EXPECT_NE(file.find("\r\n-- End of report\r\n"), std::string::npos) << expected;
        EXPECT_FALSE(fs::exists(d + "/ro/crashinfo.txt"));
        // A state folder must be open to its owner alone. The last case is left out, as its report
        // goes into w, which the test itself opened to everyone.
        if (std::string(c.folder).find("state/brisk") != std::string::npos) {
            EXPECT_EQ(fs::status(fs::path(expected).parent_path()).permissions(), fs::perms::owner_all);
        }
        // Unless root does it, the victim inside cannot be deleted while its folder is read-only.
        fs::permissions(d + "/ro", fs::perms::owner_all);
    }
}

} // namespace
