// The presentation: start the engine, read the show (the data's show.json, or the fourteen scenes
// of our own), let the launcher choose the display, load the scenes, start the music and play the
// scenes one after the other, each timed by the music.
//
// A scene ends when its animation is over, when Escape is pressed (the music plays on and the next
// scene starts with its own time origin) or when the window is closed (every following scene ends
// before its first frame, so the sequence runs straight on to the shut-down). The loop never
// waits: the frame number follows the music clock however fast the machine draws.
#include "core/error.h"
#include "core/interfaces.h"
#include "main/scenes.h"
#include "main/warm.h"
#include "menu/menu.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "sound/daze.h"
#include "sound/vorbis.h"
#include "video/video.h"
#include "zplash/zplash.h"

#include <cstdio>

static main_showt show;
static designt* designs[MAIN_SCENES_MAX];

static void main_initScene(int k) {
    designs[k] = interfaces.zplash->loadDZN(show.scenes[k]);
    interfaces.zplash->prepareDZN(designs[k]);
}

static void main_scene(designt* design, daze_streamt* sound) {
    float start = static_cast<float>(interfaces.daze->getStreamTime(sound));
    interfaces.time = 0;
    if (interfaces.video->done()) return;
    for (;;) {
        if (window_escapeState()) return;
        // The frame past the animation's end is never shown: the scene ends before drawing it, so
        // the next scene's first frame does not wait for it.
        if (zplash_isOver(design, interfaces.time * DZN_FPS)) return;
        interfaces.renderer->ClearBuffer();
        if (interfaces.zplash->showDZN(design, interfaces.time * DZN_FPS)) return;
        interfaces.video->showFrame();
        interfaces.time = static_cast<float>(interfaces.daze->getStreamTime(sound)) - start;
        if (interfaces.video->done()) return;
    }
}

int main() {
    static int fileSystemWord;
    settingst settings{};
    settings.heapSize = 60000000;
    settings.fileSystemParam = &fileSystemWord;

    // Off screen the launcher would wait for clicks that cannot come.
    window_requireScreen();
    if (!window_initSystem()) {
        std::fprintf(stderr, "no display to show the presentation on: %s\n", window_error());
        return 1;
    }
    initSystem(&settings);
    // A broken show list is found before the viewer has chosen anything.
    char error[MAIN_ERROR_SIZE];
    if (!main_readShow(&show, error)) error_fatal("%s\n", error);
    menu_initMenu(&settings);
    // Wait for the vertical blank so frames do not tear, but never hold back a frame that is late.
    window_setSwapInterval(-1);
    interfaces.video->setMode(settings.width, settings.height, 32, settings.fullScreen, settings.rendererId);
    interfaces.video->setCaption("paper horizon....");

    for (int k = 0; k < show.count; ++k) main_initScene(k);
    for (int k = 0; k < show.count; ++k) main_warmScene(designs[k]);

    vorbis_streamt* music = interfaces.vorbis->initStream(show.music);
    daze_streamt* sound = interfaces.daze->startStream(music);

    for (int k = 0; k < show.count; ++k) main_scene(designs[k], sound);

    interfaces.daze->stopStream(sound);
    interfaces.vorbis->closeStream(music);
    freeSystem();
    return 0;
}
