// The dialog role of every program that can crash into the dialog: started by its crashed copy,
// which writes the finished report to its standard input (dialog.h). Shows "Program Failure" until
// the viewer ends it, or, without a display, writes the report file and ends at once.
#include "crash/dialog.h"
#include "crash/dialog_window.h"
#include "platform/window/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

struct receivedt {
    crash_messaget message;
    std::vector<char> text[CRASH_MESSAGE_LISTS];
    reportlistt lists[CRASH_MESSAGE_LISTS];
};

// Reads and checks the message: every list ends with a terminated line, counts come from the text.
static int receive(receivedt* r) {
    if (!crashos_readInput(&r->message, sizeof r->message) || r->message.magic != CRASH_MESSAGE_MAGIC)
        return 0;
    r->message.reason[sizeof r->message.reason - 1] = 0;
    for (char* folder : r->message.folders) folder[CRASH_PATH_SIZE - 1] = 0;
    for (int i = 0; i < CRASH_MESSAGE_LISTS; i++) {
        uint32_t bytes = r->message.bytes[i];
        if (bytes > CRASH_MESSAGE_LIST_MAX) return 0;
        r->text[i].resize(bytes + 1);
        if (!crashos_readInput(r->text[i].data(), bytes)) return 0;
        if (bytes && r->text[i][bytes - 1] != 0) return 0;
        reportlist_init(&r->lists[i], r->text[i].data(), bytes);
        r->lists[i].used = bytes;
        for (uint32_t at = 0; at < bytes; at++) r->lists[i].count += r->text[i][at] == 0;
    }
    return 1;
}

static void save(const receivedt& r) {
    crash_saveReportSomewhere(r.message.folders, &r.lists[3]);
}

static bool hasDisplay() {
    if (!window_initSystem()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

static int runDialog() {
    // The dialog belongs to the crashed process: it goes when that one is killed.
    crashos_endWithParent();
    static receivedt received;
    if (!receive(&received)) {
        std::fprintf(stderr, "crash dialog: the crash report did not arrive complete\n");
        return CRASH_DIALOG_BAD_INPUT;
    }
    if (!hasDisplay()) {
        save(received);
        return CRASH_DIALOG_HEADLESS;
    }
    dialog_contentt content{&received.lists[0], received.message.faultLine, &received.lists[1],
                            &received.lists[2], received.message.reason};
    dialogt* dialog = dialog_create(&content);
    windowt* window = dialog ? window_create("Program Failure") : nullptr;
    if (!window) {
        save(received);
        return CRASH_DIALOG_HEADLESS;
    }
    int screenWidth, screenHeight;
    window_getScreenSize(&screenWidth, &screenHeight);
    window_setStyle(window, WINDOW_STYLE_OVERLAPPED | WINDOW_STYLE_TOPMOST);
    window_setPlacement(window, (screenWidth - DIALOG_WIDTH) / 2, (screenHeight - DIALOG_HEIGHT) / 2,
                        DIALOG_WIDTH, DIALOG_HEIGHT);
    window_show(window);
    window_raise(window);

    std::vector<uint32_t> pixels(DIALOG_WIDTH * DIALOG_HEIGHT);
    disasm_surfacet surface{pixels.data(), DIALOG_WIDTH, DIALOG_HEIGHT, DIALOG_WIDTH};
    int redraw = 1;
    for (;;) {
        if (redraw) {
            dialog_draw(dialog, &surface);
            window_present(window, pixels.data(), DIALOG_WIDTH, DIALOG_HEIGHT, 0);
            window_validate(window);
            redraw = 0;
        }
        window_waitEvent();
        window_eventt event;
        while (window_peekEvent(&event)) {
            // Client pixels to dialog pixels, in case a window manager gave another size.
            int width, height;
            window_getClientSize(window, &width, &height);
            int x = width > 0 ? event.x * DIALOG_WIDTH / width : event.x;
            int y = height > 0 ? event.y * DIALOG_HEIGHT / height : event.y;
            int action = DIALOG_NOTHING;
            switch (event.type) {
            case WINDOW_LBUTTONDOWN:
                action = dialog_mouseDown(dialog, x, y, &redraw);
                break;
            case WINDOW_MOUSEMOVE:
                action = dialog_mouseMove(dialog, x, y, &redraw);
                break;
            case WINDOW_LBUTTONUP:
                action = dialog_mouseUp(dialog, x, y, &redraw);
                break;
            case WINDOW_KEYDOWN:
                action = dialog_key(dialog, event.key, &redraw);
                break;
            case WINDOW_CLOSE:
                action = DIALOG_END;
                break;
            case WINDOW_PAINT:
            case WINDOW_SIZE:
            case WINDOW_ACTIVATE:
                redraw = 1;
                break;
            }
            if (action == DIALOG_SAVE) save(received);
            if (action == DIALOG_END) {
                window_destroy(window);
                dialog_destroy(dialog);
                return CRASH_DIALOG_CLOSED;
            }
        }
    }
}

const char crash_dialogMarker[] = "--brisk-crash-dialog";

// Priority 101 runs this before the program's own static objects are made: none of them is needed,
// and none must start.
[[gnu::constructor(101)]] static void takeDialogRole() {
    if (crashos_startedAs(crash_dialogMarker)) std::exit(runDialog());
}
