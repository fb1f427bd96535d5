#include "main/play.h"

#include "core/interfaces.h"
#include "renderer/renderer.h"
#include "zplash/zplash.h"

long main_playShow(designt* const* designs, int count, const main_playt& play) {
    long shown = 0;
    for (int k = 0; k < count; ++k) {
        float start = static_cast<float>(play.clock(shown));
        interfaces.time = 0;
        for (;;) {
            if (play.skip && play.skip(shown, k)) break;
            // The frame past the animation's end is never shown: the scene ends before drawing it,
            // so the next scene's first frame does not wait for it.
            if (zplash_isOver(designs[k], interfaces.time * DZN_FPS)) break;
            const renderert* current = interfaces.renderer;
            const renderert* drawing = play.renderer ? play.renderer(shown) : nullptr;
            if (drawing) interfaces.renderer = drawing;
            interfaces.renderer->ClearBuffer();
            int over = interfaces.zplash->showDZN(designs[k], interfaces.time * DZN_FPS);
            interfaces.renderer = current;
            if (over) break;
            bool more = play.present(shown, k);
            ++shown;
            if (!more) return shown;
            interfaces.time = static_cast<float>(play.clock(shown)) - start;
        }
    }
    return shown;
}
