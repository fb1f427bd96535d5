// The show's scene list: the fourteen DZN files in playing order. The player plays them; the
// tools that play or capture the whole show take the same list.
#pragma once

#define MAIN_SCENE_COUNT 14

extern const char* const main_sceneFiles[MAIN_SCENE_COUNT];

// The animation rate: the DZN frame shown at scene time t seconds is t × 25.
#define DZN_FPS 25.0f
