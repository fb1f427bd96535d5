// The packed presentation end to end, as a viewer runs it: on the X display (Xvfb) with the audio
// service running, the launcher shows, "go" starts the show, Escape skips scenes, and closing the
// window runs straight through to the shut-down with exit status 0 and nothing on stderr.
#include "menu/layout.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;

namespace {

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// The id of the first window whose title is exactly `title`, waiting up to `seconds`; 0 if none.
unsigned long waitForWindow(const std::string& title, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        std::string ids = run("xdotool search --name '^" + title + "$' 2>/dev/null");
        if (!ids.empty()) return std::stoul(ids);
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

void windowOrigin(unsigned long window, int* x, int* y) {
    std::string geometry = run("xdotool getwindowgeometry " + std::to_string(window));
    size_t at = geometry.find("Position: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Position: %d,%d", x, y), 2) << geometry;
}

// A digest of what the screen shows inside the window; 0 while the window is not on screen.
uint64_t shownDigest(Display* display, Window window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return 0;
    int x, y;
    Window child;
    Window root = DefaultRootWindow(display);
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    int right = std::min(x + a.width, DisplayWidth(display, DefaultScreen(display)));
    int bottom = std::min(y + a.height, DisplayHeight(display, DefaultScreen(display)));
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (right <= x || bottom <= y) return 0;
    XImage* image =
        XGetImage(display, root, x, y, unsigned(right - x), unsigned(bottom - y), AllPlanes, ZPixmap);
    if (!image) return 0;
    uint64_t digest = 14695981039346656037u; // FNV-1a
    for (long i = 0; i < long(image->bytes_per_line) * image->height; ++i)
        digest = (digest ^ uint8_t(image->data[i])) * 1099511628211u;
    XDestroyImage(image);
    return digest | 1;
}

// Waits up to `seconds` until the window is on screen and drawing, so that it takes input: what it
// shows changes from one look to the next (the launcher's glass shimmers on every repaint, a scene
// moves). False when it never did.
bool waitForFrames(unsigned long window, int seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    uint64_t first = 0;
    bool drawing = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         !drawing && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms)) {
        uint64_t digest = shownDigest(display, Window(window));
        drawing = first && digest && digest != first;
        if (!first) first = digest;
    }
    XCloseDisplay(display);
    return drawing;
}

void xdotool(const std::string& arguments) {
    std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Clicks the middle of one of the launcher's buttons.
void clickButton(unsigned long launcher, int button) {
    int x, y;
    windowOrigin(launcher, &x, &y);
    const menu_rectt& r = menu_buttonRects[button];
    xdotool("mousemove --sync " + std::to_string(x + (r.left + r.right) / 2) + " " +
            std::to_string(y + (r.top + r.bottom) / 2) + " click 1");
}

// What a window manager sends when the viewer closes the window.
void requestClose(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = Window(window);
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, close.xclient.window, False, NoEventMask, &close);
    XCloseDisplay(display);
}

// What a 1,000 Hz mouse sends in three seconds, as fast as the server takes it.
void floodPointerMotion(int events) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (int i = 0; i < events; ++i) XTestFakeMotionEvent(display, -1, 100 + i % 400, 100 + (i * 7) % 300, 0);
    XSync(display, False);
    XCloseDisplay(display);
}

// The only line a run may print: the display has no 640 × 480 mode, so the show is scaled to the
// mode it has (Xvfb offers just its screen size).
bool onlyTheModeNotice(const std::string& printed) {
    return printed.empty() || printed == "640 × 480 is not available; showing full screen at 1024 × 768\n";
}

struct Presentation {
    pid_t pid = -1;
    int output = -1; // stdout and stderr together

    void start(const char* path) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>(path), nullptr};
        ASSERT_EQ(posix_spawn(&pid, path, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        output = fds[0];
    }

    // Waits up to `seconds` for the end: the exit status (-1000 when it had to be killed).
    int finish(int seconds, std::string* printed) {
        int status = 0, result = -1000;
        for (int i = 0; i < seconds * 10; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        if (result == -1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        char buffer[256];
        ssize_t n;
        while ((n = read(output, buffer, sizeof buffer)) > 0) printed->append(buffer, n);
        close(output);
        pid = -1;
        return result;
    }

    ~Presentation() {
        if (pid > 0) {
            std::string ignored;
            finish(0, &ignored);
        }
    }
};

// Plays the show from the launcher: the renderer row first when asked for (Direct3D), then go;
// every scene plays for a second and Escape moves on, so each one loads, draws its clips and 3D
// scenes, and gives way; after the last the program ends by itself. Screenshots of scenes 1, 4
// (3D), 7 (a clip) and 10 part 1 (3D in the climax) carry the prefix.
void playTheShow(bool direct3d, const std::string& prefix) {
    Presentation show;
    show.start(PRESENTATION);

    unsigned long launcher = waitForWindow("Brisk demo system v0.9", 20);
    ASSERT_NE(launcher, 0u) << "the launcher did not show";
    ASSERT_TRUE(waitForFrames(launcher, 20)) << "the launcher shows no frames";
    if (direct3d) clickButton(launcher, MENU_BUTTON_DIRECT3D);
    clickButton(launcher, MENU_BUTTON_GO);

    unsigned long window = waitForWindow("paper horizon\\.\\.\\.\\.", 60);
    ASSERT_NE(window, 0u) << "the presentation did not start";
    ASSERT_TRUE(waitForFrames(window, 30)) << "the presentation shows no frames";
    const std::map<int, std::string> shots = {{0, "scene1"}, {3, "scene4"}, {6, "scene7"}, {9, "scene10x1"}};
    const int scenes = 14;
    for (int scene = 0; scene < scenes; ++scene) {
        // What each scene shows for a while, the first a little longer: not a wait for anything.
        std::this_thread::sleep_for(scene == 0 ? 3s : 1500ms);
        if (auto shot = shots.find(scene); shot != shots.end())
            std::system((std::string("import -window root ") + BRISK_BINARY_DIR + "/" + prefix + "_" +
                         shot->second + ".png")
                            .c_str());
        if (scene + 1 < scenes) {
            ASSERT_EQ(waitpid(show.pid, nullptr, WNOHANG), 0)
                << "the show ended before scene " << scene + 2 << " (an Escape ended more than one scene?)";
        }
        xdotool("key Escape");
    }

    std::string printed;
    EXPECT_EQ(show.finish(30, &printed), 0) << "the show did not end after its last scene";
    EXPECT_TRUE(onlyTheModeNotice(printed)) << printed;
}

// One message is handled per frame; pointer motion queued meanwhile must collapse into its latest
// position, or a close that follows a fast mouse waits behind thousands of moves.
TEST(Presentation, CloseAfterAPointerFloodEndsAtOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    Presentation show;
    show.start(PRESENTATION);

    unsigned long launcher = waitForWindow("Brisk demo system v0.9", 20);
    ASSERT_NE(launcher, 0u) << "the launcher did not show";
    ASSERT_TRUE(waitForFrames(launcher, 20)) << "the launcher shows no frames";
    floodPointerMotion(3000);
    clickButton(launcher, MENU_BUTTON_GO);

    unsigned long window = waitForWindow("paper horizon\\.\\.\\.\\.", 60);
    ASSERT_NE(window, 0u) << "the presentation did not start after the flood in the launcher";
    ASSERT_TRUE(waitForFrames(window, 30)) << "the presentation shows no frames";
    floodPointerMotion(3000);
    requestClose(window);
    std::string printed;
    // Without the merging this took over half a minute; a few frames are enough with it.
    EXPECT_EQ(show.finish(5, &printed), 0) << "the close waited behind the pointer motion";
    EXPECT_TRUE(onlyTheModeNotice(printed)) << printed;
}

TEST(Presentation, LauncherGoAndEverySceneToTheEnd) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    playTheShow(false, "presentation");
}

TEST(Presentation, Direct3DPlaysTheShow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    playTheShow(true, "presentation_d3d");
}

} // namespace
