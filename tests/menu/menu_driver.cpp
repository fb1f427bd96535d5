// Runs the launcher on the engine and prints the choice: initSystem, menu_initMenu, then one line
// "width W height H fullScreen F rendererId R" on standard output and the normal shut-down.
// Exit and close end the process inside the menu with status 0 and print nothing.
#include "core/interfaces.h"
#include "menu/menu.h"

#include <cstdio>

int main() {
    static int fileSystemWord;
    settingst settings{60000000, &fileSystemWord, 0, 0, 0, 0};
    initSystem(&settings);
    menu_initMenu(&settings);
    std::printf("width %d height %d fullScreen %d rendererId %d\n", settings.width, settings.height,
                settings.fullScreen, settings.rendererId);
    std::fflush(stdout);
    freeSystem();
    return 0;
}
