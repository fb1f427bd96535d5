/*
 * Defines the show's scene file names in playing order, with MAIN_SCENE_COUNT fixing the array's
 * length.
 */
#include "main/scenes.h"

const char* const main_sceneFiles[MAIN_SCENE_COUNT] = {
    "scene1.dzn",    "scene2.dzn",    "scene3.dzn",    "scene4.dzn",  "scene5.dzn",
    "scene6.dzn",    "scene7.dzn",    "scene8.dzn",    "scene9.dzn",  "scene10x1.dzn",
    "scene10x2.dzn", "scene10x3.dzn", "scene10x4.dzn", "scene11.dzn",
};
