// The presentation: start the engine, let the launcher choose the display, load the fourteen
// scenes, start the music and play the scenes one after the other, each timed by the music.
//
// A scene ends when its animation is over, when Escape is pressed (the music plays on and the next
// scene starts with its own time origin) or when the window is closed (every following scene ends
// before its first frame, so the sequence runs straight on to the shut-down). The loop never
// waits: the frame number follows the music clock however fast the machine draws.
#include "core/interfaces.h"
#include "menu/menu.h"
#include "platform/window.h"
#include "renderer/renderer.h"
#include "sound/daze.h"
#include "sound/vorbis.h"
#include "video/video.h"
#include "zplash/zplash.h"

#define DZN_FPS 25.0f

struct sceneentryt {
    const char* file;
    designt* design;
};

static sceneentryt scenes[] = {
    {"scene1.dzn", nullptr},    {"scene2.dzn", nullptr},    {"scene3.dzn", nullptr},
    {"scene4.dzn", nullptr},    {"scene5.dzn", nullptr},    {"scene6.dzn", nullptr},
    {"scene7.dzn", nullptr},    {"scene8.dzn", nullptr},    {"scene9.dzn", nullptr},
    {"scene10x1.dzn", nullptr}, {"scene10x2.dzn", nullptr}, {"scene10x3.dzn", nullptr},
    {"scene10x4.dzn", nullptr}, {"scene11.dzn", nullptr},
};

static void main_initScene(sceneentryt* scene) {
    scene->design = interfaces.zplash->loadDZN(scene->file);
    interfaces.zplash->prepareDZN(scene->design);
}

static void main_scene(const sceneentryt* scene, daze_streamt* sound) {
    float start = static_cast<float>(interfaces.daze->getStreamTime(sound));
    interfaces.time = 0;
    if (interfaces.video->done()) return;
    for (;;) {
        if (window_escapeState()) return;
        interfaces.renderer->ClearBuffer();
        if (interfaces.zplash->showDZN(scene->design, interfaces.time * DZN_FPS)) return;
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

    initSystem(&settings);
    menu_initMenu(&settings);
    interfaces.video->setMode(settings.width, settings.height, 32, settings.fullScreen, settings.rendererId);
    interfaces.video->setCaption("paper horizon....");

    for (sceneentryt& scene : scenes) main_initScene(&scene);

    vorbis_streamt* music = interfaces.vorbis->initStream("1.ogg");
    daze_streamt* sound = interfaces.daze->startStream(music);

    for (const sceneentryt& scene : scenes) main_scene(&scene, sound);

    interfaces.daze->stopStream(sound);
    interfaces.vorbis->closeStream(music);
    freeSystem();
    return 0;
}
