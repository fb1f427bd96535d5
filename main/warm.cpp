#include "main/warm.h"

#include "core/interfaces.h"
#include "renderer/renderer.h"
#include "zplash/zplash.h"

void main_warmScene(designt* design) {
    interfaces.time = 0;
    interfaces.renderer->ClearBuffer();
    interfaces.zplash->showDZN(design, 0);
    // Reading a pixel back makes a deferring renderer draw the frame now.
    unsigned char pixel[4];
    interfaces.renderer->GetBuffer(0, 0, 1, 1, pixel);
}
