/*
 * Checks the thread registry with live threads, then the Report functions that write a formatted
 * line to a fixed buffer, a file or both, and last the window title helper. Worker threads add and
 * remove themselves on command, and registeredNames reads the result back through registry_walk.
 * The registry outlives a single test, so the test that fills it must also empty it.
 */
#include "crash/registry.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> registeredNames() {
    std::vector<std::string> names;
    // The callback has no captures, so it converts to a plain function pointer, and the vector
    // travels through the void pointer. Each name is copied during the walk.
    registry_walk(
        [](const ThreadData* t, void* c) { static_cast<std::vector<std::string>*>(c)->push_back(t->name); },
        &names);
    return names;
}

// A thread that registers, waits until told, optionally removes itself, and ends.
struct Worker {
    // Guards the three flags. Both sides wait on the one condition variable, so every wait tests
    // its own flag.
    std::mutex m;
    std::condition_variable cv;
    bool registered = false, remove = false, finish = false;
    std::thread thread;
    explicit Worker(const char* name) {
        thread = std::thread([this, name] {
            disasm_addThread(name);
            std::unique_lock<std::mutex> lock(m);
            registered = true;
            cv.notify_all();
            cv.wait(lock, [this] { return remove || finish; });
            if (remove) {
                disasm_removeThread();
                // Clearing the flag is the answer removeSelf waits for. The thread then stays
                // alive until finish, so a missing name is due to the removal and not to the
                // thread's end.
                remove = false;
                cv.notify_all();
                cv.wait(lock, [this] { return finish; });
            }
        });
        std::unique_lock<std::mutex> lock(m);
        // Returning only after registration makes the order of construction the order in the
        // registry, which the oldest-first check relies on.
        cv.wait(lock, [this] { return registered; });
    }
    void removeSelf() {
        std::unique_lock<std::mutex> lock(m);
        remove = true;
        cv.notify_all();
        cv.wait(lock, [this] { return !remove; });
    }
    ~Worker() {
        {
            // The lock must be released before the join: the worker needs the mutex to wake from
            // its wait, and would otherwise never end.
            std::lock_guard<std::mutex> lock(m);
            finish = true;
        }
        cv.notify_all();
        thread.join();
    }
};

TEST(Registry, WalksOldestFirstAndForgetsRemovedThreads) {
    disasm_addThread("Main thread");
    {
        Worker sound("Sound Thread");
        Worker third("Third");
        EXPECT_EQ(registeredNames(), (std::vector<std::string>{"Main thread", "Sound Thread", "Third"}));
        sound.removeSelf();
        EXPECT_EQ(registeredNames(), (std::vector<std::string>{"Main thread", "Third"}));
        third.removeSelf();
    }
    disasm_removeThread();
    disasm_removeThread(); // not registered any more: nothing happens
    EXPECT_TRUE(registeredNames().empty());
}

TEST(Registry, ReportWritesToBothSinks) {
    char storage[256];
    reportlistt list;
    reportlist_init(&list, storage, sizeof storage);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // A null sink is skipped. The file gets each line with CR LF, the list gets it without a line
    // end.
    Report(&list, file, "EAX=%08x %s", 0x1F, "ok");
    Report(&list, nullptr, "list only");
    Report(nullptr, file, "file only %d", 2);
    Report(nullptr, nullptr, "nowhere");
    std::rewind(file);
    char content[128] = {};
    size_t n = std::fread(content, 1, sizeof content - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(content, n), "EAX=0000001f ok\r\nfile only 2\r\n");
    EXPECT_EQ(reportlist_lines(&list), (std::vector<std::string>{"EAX=0000001f ok", "list only"}));
    EXPECT_STREQ(reportlist_line(&list, 1), "list only");
    EXPECT_EQ(reportlist_line(&list, 2), nullptr);
}

TEST(Registry, ReportDropsLinesThatNoLongerFitTheList) {
    // The first line uses 6 bytes. Seven more would make 13, but five make 11, the most that 12
    // bytes of storage accept. A dropped line does not stop a shorter one after it.
    char storage[12];
    reportlistt list;
    reportlist_init(&list, storage, sizeof storage);
    Report(&list, nullptr, "%s", "12345");  // 6 bytes with its zero
    Report(&list, nullptr, "%s", "123456"); // 7: does not fit any more
    Report(&list, nullptr, "%s", "1234");   // 5: fits exactly
    EXPECT_EQ(reportlist_lines(&list), (std::vector<std::string>{"12345", "1234"}));
    EXPECT_EQ(list.dropped, 1);
    EXPECT_EQ(list.used, sizeof storage - 1);
}

TEST(Registry, ReportKeepsALongLineUpToItsLineEnd) {
    char storage[1024];
    reportlistt list;
    reportlist_init(&list, storage, sizeof storage);
    // Both functions cut the 300 characters to the same length, two bytes short of the line size.
    Report(&list, nullptr, "%s", std::string(300, 'x').c_str());
    ReportBoth(&list, nullptr, "%s", std::string(300, 'y').c_str());
    EXPECT_EQ(reportlist_line(&list, 0), std::string(REPORT_LINE_SIZE - 2, 'x'));
    EXPECT_EQ(reportlist_line(&list, 1), std::string(REPORT_LINE_SIZE - 2, 'y'));
}

} // namespace

namespace {

TEST(Registry, SetWindowTitlefFormatsTheTitle) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    SetWindowTitlef(window, "Program Failure in %s (%d threads)", "demo", 2);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Program Failure in demo (2 threads)");
    SDL_DestroyWindow(window);
    // Balances the SDL_InitSubSystem call above, after the window is gone.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
