// The launcher for real, under the test display: a patterned desktop, the menu driver started as a
// process, clicks made with xdotool, and the screen read back and compared with the picture the
// menu must show.
#include "image/image.h"
#include "menu/blend.h"
#include "menu/layout.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The desktop: a calm gradient whose blue carries a fine texture, so an offset or a flip by one
// pixel shows.
uint32_t desktopPixel(int x, int y) {
    return 0xff000000u | uint32_t((x / 4) & 255) << 16 | uint32_t((y / 3) & 255) << 8 |
           uint32_t(96 + ((x ^ y) & 31));
}

// A TGA file as the menu uses it: 32-bit words B, G, R, A in the file's row order.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

Picture readTGA(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Picture p;
    if (data.size() < 18 || data[2] != 2 || data[16] != 32) return p;
    p.width = data[12] | data[13] << 8;
    p.height = data[14] | data[15] << 8;
    if (data.size() < 18 + size_t(p.width) * p.height * 4) return Picture{};
    p.pixels.resize(size_t(p.width) * p.height);
    std::memcpy(p.pixels.data(), data.data() + 18, p.pixels.size() * 4);
    return p;
}

struct Process {
    pid_t pid = -1;
    int output = -1;
};

Process start(const char* path) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    Process p;
    char* argv[] = {const_cast<char*>(path), nullptr};
    if (posix_spawn(&p.pid, path, &actions, nullptr, argv, environ) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    p.output = fds[0];
    return p;
}

// Waits up to 20 s for the process to end: its exit status, or -1000 when it had to be killed.
int finish(Process& p, std::string* output) {
    int status = 0;
    for (int i = 0; i < 200; i++) {
        if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
            char buffer[256];
            ssize_t n;
            while ((n = read(p.output, buffer, sizeof buffer)) > 0) output->append(buffer, n);
            close(p.output);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        std::this_thread::sleep_for(100ms);
    }
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &status, 0);
    close(p.output);
    return -1000;
}

void xdotool(const std::string& arguments) {
    std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct MenuWindowTest : ::testing::Test {
    Display* display = nullptr;
    Window desktop = 0;
    int screenWidth = 0, screenHeight = 0;
    Process driver;

    void SetUp() override {
        if (!std::getenv("DISPLAY") || !(display = XOpenDisplay(nullptr))) GTEST_SKIP() << "no X display";
        screenWidth = DisplayWidth(display, DefaultScreen(display));
        screenHeight = DisplayHeight(display, DefaultScreen(display));
        makeDesktop();
    }

    void TearDown() override {
        if (driver.pid > 0) {
            std::string ignored;
            finish(driver, &ignored);
        }
        if (display) XCloseDisplay(display);
    }

    // A full-screen window whose background is the pattern, so the server repaints it itself.
    void makeDesktop() {
        int screen = DefaultScreen(display);
        Window root = RootWindow(display, screen);
        int depth = DefaultDepth(display, screen);
        Pixmap pixmap = XCreatePixmap(display, root, screenWidth, screenHeight, depth);
        XImage* image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0, nullptr,
                                     screenWidth, screenHeight, 32, 0);
        image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * screenHeight));
        for (int y = 0; y < screenHeight; y++)
            for (int x = 0; x < screenWidth; x++) XPutPixel(image, x, y, desktopPixel(x, y) & 0xffffff);
        XPutImage(display, pixmap, DefaultGC(display, screen), image, 0, 0, 0, 0, screenWidth, screenHeight);
        XDestroyImage(image);
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = pixmap;
        attributes.override_redirect = True;
        desktop = XCreateWindow(display, root, 0, 0, screenWidth, screenHeight, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
        XMapWindow(display, desktop);
        XFreePixmap(display, pixmap);
        XSync(display, False);
    }

    // The launcher's window: a mapped top-level window of the menu's size. Waits up to 20 s.
    Window findMenu() {
        for (int i = 0; i < 200; i++) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
            Window found = 0;
            for (unsigned c = 0; c < count && !found; c++) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, children[c], &a) && a.map_state == IsViewable &&
                    a.width == MENU_WIDTH && a.height == MENU_HEIGHT)
                    found = children[c];
            }
            if (children) XFree(children);
            if (found) return found;
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    }

    void windowOrigin(Window window, int* x, int* y) {
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child);
    }

    // The screen under the window, bottom row first like the menu surface.
    std::vector<uint32_t> readWindow(int left, int top) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, MENU_WIDTH, MENU_HEIGHT,
                                  AllPlanes, ZPixmap);
        std::vector<uint32_t> pixels(MENU_WIDTH * MENU_HEIGHT);
        for (int y = 0; y < MENU_HEIGHT; y++)
            for (int x = 0; x < MENU_WIDTH; x++)
                pixels[(MENU_HEIGHT - 1 - y) * MENU_WIDTH + x] = XGetPixel(image, x, y) & 0xffffff;
        XDestroyImage(image);
        return pixels;
    }

    // The least and the most the menu may show at full fade for the given choice: the panel's glass
    // shimmers with a factor between 0.7 and 0.95 on every repaint, its opaque parts do not.
    void expectedRange(int left, int top, int resolution, int renderer, std::vector<uint32_t>* low,
                       std::vector<uint32_t>* high) {
        Picture panel = readTGA(std::string(BRISK_MENU_ART_DIR) + "/basenavigator.tga");
        Picture line = readTGA(std::string(BRISK_MENU_ART_DIR) + "/line.tga");
        Picture marker = readTGA(std::string(BRISK_MENU_ART_DIR) + "/red.tga");
        ASSERT_EQ(panel.width, MENU_WIDTH);
        ASSERT_EQ(line.width, MENU_LINE_WIDTH);
        ASSERT_EQ(marker.width, MENU_MARKER_WIDTH);
        for (int bound = 0; bound < 2; bound++) {
            float e = bound ? 0.95f : 0.7f;
            Picture shimmer = panel;
            for (uint32_t& p : shimmer.pixels)
                if (p >> 24 != 255)
                    p = (p & 0xff000000u) | uint32_t(((p >> 16) & 255) * e) << 16 |
                        uint32_t(((p >> 8) & 255) * e) << 8 | uint32_t((p & 255) * e);
            std::vector<uint32_t> surface(MENU_WIDTH * MENU_HEIGHT);
            for (int row = 0; row < MENU_HEIGHT; row++)
                for (int x = 0; x < MENU_WIDTH; x++)
                    surface[row * MENU_WIDTH + x] = desktopPixel(left + x, top + MENU_HEIGHT - 1 - row);
            menu_surfacet s{surface.data(), MENU_WIDTH, MENU_HEIGHT};
            auto draw = [&](float x, float y, const Picture& p) {
                imaget image{};
                image.width = p.width;
                image.height = p.height;
                image.raw = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(p.pixels.data()));
                menu_renderImage(&s, x, y, p.width, p.height, 0.93f, &image);
            };
            draw(0, menu_rendererLineY(renderer), line);
            draw(0, menu_resolutionLineY(resolution), line);
            draw(0, 0, shimmer);
            draw(MENU_MARKER_X, menu_rendererMarkerY(renderer), marker);
            draw(MENU_MARKER_X, menu_resolutionMarkerY(resolution), marker);
            for (uint32_t& p : surface) p &= 0xffffff;
            (bound ? high : low)->swap(surface);
        }
    }

    // Compares the screen under the menu with the expected range, channel by channel, ±1: the
    // pixels off, the first few of them reported as failures when `report` is set.
    int pixelsOff(Window menu, int resolution, int renderer, bool report) {
        int left, top;
        windowOrigin(menu, &left, &top);
        std::vector<uint32_t> low, high;
        expectedRange(left, top, resolution, renderer, &low, &high);
        std::vector<uint32_t> shown = readWindow(left, top);
        int wrong = 0;
        for (size_t i = 0; i < shown.size(); i++)
            for (int shift = 0; shift < 24; shift += 8) {
                int v = (shown[i] >> shift) & 255, a = (low[i] >> shift) & 255, b = (high[i] >> shift) & 255;
                if (v < std::min(a, b) - 1 || v > std::max(a, b) + 1) {
                    if (report && wrong < 5)
                        ADD_FAILURE() << "pixel " << i % MENU_WIDTH << ","
                                      << MENU_HEIGHT - 1 - int(i / MENU_WIDTH) << " shows " << std::hex
                                      << shown[i] << ", expected " << low[i] << " to " << high[i];
                    wrong++;
                    break;
                }
            }
        return wrong;
    }

    void expectMenuOnScreen(Window menu, int resolution, int renderer) {
        EXPECT_EQ(pixelsOff(menu, resolution, renderer, true), 0) << "pixels off";
    }

    // Clicks the middle of one of the launcher's buttons.
    void clickButton(Window menu, int button) {
        int left, top;
        windowOrigin(menu, &left, &top);
        const menu_rectt& r = menu_buttonRects[button];
        xdotool("mousemove --sync " + std::to_string(left + (r.left + r.right) / 2) + " " +
                std::to_string(top + (r.top + r.bottom) / 2) + " click 1");
    }

    // Moves the pointer off the menu so no button is lit, then waits up to 10 s for the fade to end
    // with the choice shown; the caller checks what is shown then.
    void settle(Window menu, int resolution, int renderer) {
        xdotool("mousemove --sync 5 5");
        auto end = std::chrono::steady_clock::now() + 10s;
        while (pixelsOff(menu, resolution, renderer, false) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
    }

    // Starts the packed driver and returns its window, 0 when none showed.
    Window launch() {
        driver = start(MENU_DRIVER);
        return driver.pid > 0 ? findMenu() : 0;
    }

    // The driver's exit status and everything it printed.
    int ended(std::string* output) {
        int status = finish(driver, output);
        driver.pid = -1;
        return status;
    }

    void screenshot(const char* name) {
        std::string command = std::string("import -window root ") + BRISK_BINARY_DIR + "/" + name;
        std::system(command.c_str());
    }
};

TEST_F(MenuWindowTest, ShowsCentredFadesInAndGoReturnsTheChoice) {
    Window menu = launch();
    ASSERT_NE(menu, 0u) << "the launcher did not show";
    int left, top;
    windowOrigin(menu, &left, &top);
    EXPECT_EQ(left, screenWidth / 2 - MENU_WIDTH / 2);
    EXPECT_EQ(top, screenHeight / 2 - MENU_HEIGHT / 2);

    settle(menu, 0, 0);
    screenshot("menu_defaults.png");
    expectMenuOnScreen(menu, 0, 0);

    clickButton(menu, MENU_BUTTON_WINDOW);
    clickButton(menu, MENU_BUTTON_DIRECT3D);
    settle(menu, 3, 1);
    screenshot("menu_chosen.png");
    expectMenuOnScreen(menu, 3, 1);

    clickButton(menu, MENU_BUTTON_GO);
    std::string output;
    EXPECT_EQ(ended(&output), 0);
    EXPECT_EQ(output, "width 800 height 600 fullScreen 0 rendererId 16\n");
}

TEST_F(MenuWindowTest, ExitAndCloseEndWithStatusZero) {
    Window menu = launch();
    ASSERT_NE(menu, 0u);
    clickButton(menu, MENU_BUTTON_EXIT);
    std::string output;
    EXPECT_EQ(ended(&output), 0);
    EXPECT_EQ(output, "");

    menu = launch();
    ASSERT_NE(menu, 0u);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = menu;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, menu, False, NoEventMask, &event);
    XFlush(display);
    EXPECT_EQ(ended(&output), 0);
    EXPECT_EQ(output, "");
}

TEST_F(MenuWindowTest, DraggingMovesTheWindowByThePointersOffset) {
    Window menu = launch();
    ASSERT_NE(menu, 0u);
    int left, top;
    windowOrigin(menu, &left, &top);
    xdotool("mousemove --sync " + std::to_string(left + 100) + " " + std::to_string(top + 40) +
            " mousedown 1");
    xdotool("mousemove --sync " + std::to_string(left + 130) + " " + std::to_string(top + 55));
    xdotool("mousemove --sync " + std::to_string(left + 160) + " " + std::to_string(top + 70) + " mouseup 1");
    int movedLeft, movedTop;
    auto end = std::chrono::steady_clock::now() + 5s;
    do {
        std::this_thread::sleep_for(20ms);
        windowOrigin(menu, &movedLeft, &movedTop);
    } while ((movedLeft != left + 60 || movedTop != top + 30) && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(movedLeft, left + 60);
    EXPECT_EQ(movedTop, top + 30);
    // A small move with the button up ends the drag; the window may follow it once more, by less
    // than the exit button's half width, and the launcher takes the events in order.
    xdotool("mousemove_relative --sync 1 1");
    clickButton(menu, MENU_BUTTON_EXIT);
    std::string output;
    EXPECT_EQ(ended(&output), 0);
}

} // namespace
