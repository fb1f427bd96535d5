// The crash dialog on a display: it appears over a crashed process, Save writes the report file
// (again, whole, on a second press), and OK or Escape end the crashed process with status -1.
#include "victim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

struct dialogwindowt {
    std::string id;
    int x = 0, y = 0;
};

// Waits for the dialog's window to appear and finds its place on the screen.
dialogwindowt waitForDialog() {
    dialogwindowt window;
    for (int i = 0; i < 150 && window.id.empty(); i++) {
        window.id = shell("xwininfo -root -tree | awk '/\"Program Failure\"/{printf \"%s\", $1; exit}'");
        if (window.id.empty()) usleep(100000);
    }
    if (window.id.empty()) return window;
    usleep(500000); // first paint
    std::istringstream info(shell("xwininfo -id " + window.id));
    for (std::string line; std::getline(info, line);) {
        if (line.find("Absolute upper-left X:") != std::string::npos)
            window.x = std::atoi(line.substr(line.find(':') + 1).c_str());
        if (line.find("Absolute upper-left Y:") != std::string::npos)
            window.y = std::atoi(line.substr(line.find(':') + 1).c_str());
    }
    return window;
}

std::string dialogPid(const dialogwindowt& window) {
    std::string pid = shell("xdotool getwindowpid " + window.id);
    return pid.substr(0, pid.find('\n'));
}

// Button centres in dialog pixels.
const int SAVE_X = 476, SAVE_Y = 302, OK_X = 476, OK_Y = 330;

void click(const dialogwindowt& window, int x, int y) {
    shell("xdotool mousemove " + std::to_string(window.x + x) + " " + std::to_string(window.y + y) +
          " click 1");
    usleep(300000);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CrashDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (source scripts/headless.sh)";
    }
};

TEST_F(CrashDialog, AppearsSavesTwiceAndOkEndsTheProcess) {
    victimdirt dir;
    dir.start("divide second");
    dialogwindowt window = waitForDialog();
    ASSERT_FALSE(window.id.empty()) << "no dialog";
    // The dialog is the crashed program's own executable: nothing else lies beside it.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + dialogPid(window) + "/exe"),
              dir.path + "/crash_victim");
    std::string screenshot = dir.path + "/dialog.png";
    shell("xwd -root -silent | convert xwd:- png:" + screenshot);
    // The faulting line's orange background is on the screen.
    std::string orange = shell("convert " + screenshot +
                               " -fill black +opaque 'rgb(255,160,96)' -format '%[fx:mean>0?1:0]' info:");
    EXPECT_EQ(orange, "1");
    std::filesystem::copy_file(screenshot, "/tmp/brisk-crash-dialog.png",
                               std::filesystem::copy_options::overwrite_existing);

    std::string path = dir.path + "/crashinfo.txt";
    EXPECT_FALSE(std::filesystem::exists(path));
    click(window, SAVE_X, SAVE_Y);
    std::string first = readFile(path);
    EXPECT_NE(first.find("Crash reason: Integer Divide-by-Zero\r\n"), std::string::npos);
    // A longer old file is replaced, not overwritten in place.
    std::ofstream(path) << std::string(first.size() * 2, 'x');
    click(window, SAVE_X, SAVE_Y);
    EXPECT_EQ(readFile(path), first);

    click(window, OK_X, OK_Y);
    victimrunt run = dir.collect();
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status;
    EXPECT_EQ(run.file, first);
    EXPECT_EQ(countOf(run.err, "crash report written to " + path + "\n"), 2) << run.err;
}

// Both ways into the reporter block SIGPIPE, so a dialog that dies makes the crashed process save
// the report itself instead of killing it.
TEST_F(CrashDialog, ADialogThatDiesLeavesTheReportToTheCrashedProcess) {
    for (const char* fault : {"exception main", "divide main"}) {
        SCOPED_TRACE(fault);
        victimdirt dir;
        dir.start(fault);
        dialogwindowt window = waitForDialog();
        ASSERT_FALSE(window.id.empty()) << "no dialog";
        std::istringstream status(readFile("/proc/" + std::to_string(dir.peek().pid) + "/status"));
        unsigned long long blocked = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
        EXPECT_NE(blocked & (1ull << (SIGPIPE - 1)), 0u) << std::hex << blocked;
        kill(std::atoi(dialogPid(window).c_str()), SIGKILL);
        victimrunt run = dir.collect();
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status;
        EXPECT_TRUE(run.saved);
        EXPECT_NE(run.err.find("crash report written to " + dir.path + "/crashinfo.txt\n"), std::string::npos)
            << run.err;
    }
}

TEST_F(CrashDialog, FaultInsideAGlCallIsReportedAndEscapeEnds) {
    victimdirt dir;
    dir.start("gl main");
    dialogwindowt window = waitForDialog();
    ASSERT_FALSE(window.id.empty()) << "no dialog\n" << readFile(dir.path + "/err.txt");
    shell("xdotool windowfocus " + window.id + " key Escape");
    victimrunt run = dir.collect();
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status;
    EXPECT_NE(run.err.find("Crash reason: Access Violation reading address"), std::string::npos) << run.err;
    EXPECT_FALSE(run.saved); // Escape does not save
    // The fault lies in the GL driver (in a library, or in code it generated at run time), and the
    // walk goes on through the driver's frames to the program's routine that called it.
    std::string stack = run.err.substr(run.err.find("Thread "));
    std::string first = stack.substr(stack.find("\n\n\n") + 3);
    first = first.substr(0, first.find('\n'));
    EXPECT_EQ(first.find("victim"), std::string::npos) << first;
    EXPECT_NE(stack.find("_dri.so!"), std::string::npos) << stack;
    EXPECT_NE(stack.find("victim_gl"), std::string::npos) << stack;
}

TEST_F(CrashDialog, ASecondFaultWhileReportingEndsTheProcess) {
    victimdirt dir;
    dir.start("illegal main");
    dialogwindowt window = waitForDialog();
    ASSERT_FALSE(window.id.empty()) << "no dialog";
    int pid = dir.peek().pid;
    ASSERT_GT(pid, 0);
    // The reporting thread is the only one that takes the signal: the others wait with all blocked.
    kill(pid, SIGSEGV);
    victimrunt run = dir.collect();
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status;
    EXPECT_NE(run.err.find("a second fault while reporting"), std::string::npos) << run.err;
    // The dialog goes with it: the kernel kills it when its parent dies, and the X server then
    // drops its window, which takes a moment on a busy machine.
    std::string dialogs;
    for (int tries = 0; tries < 50; ++tries) {
        dialogs = shell("xwininfo -root -tree | grep -c '\"Program Failure\"'");
        if (dialogs == "0\n") break;
        usleep(100000);
    }
    EXPECT_EQ(dialogs, "0\n");
}

} // namespace
