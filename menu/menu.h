// The launcher menu: the first thing the viewer sees. A borderless 246 × 264 window, topmost and
// centred on the desktop, drawn by the CPU over a copy of the desktop under it, where the viewer
// picks a display mode (640 × 480, 800 × 600, 1024 × 768 full screen, or an 800 × 600 window) and
// a renderer (OpenGL or Direct3D), then starts the presentation or quits. It fades in over two
// seconds and can be dragged by holding the left button anywhere on it.
//
// Lifecycle: called once by the entry point after initSystem (which created the engine window,
// hidden) and before video->setMode. The menu borrows the engine window for its lifetime (popup
// style, position, window procedure), then hides it and gives the procedure back; the style stays
// popup. Its images come from the packed archive: "menu\basenavigator.tga", "menu\line.tga",
// "menu\red.tga", "menu\go.tga", "menu\exit.tga".
//
// Threading: main thread only (the thread that owns the window).
#pragma once

struct settingst;

// Writes the defaults (640 × 480, full screen, OpenGL) into settings, runs the menu and returns
// when the go button was clicked, with width, height, fullScreen and rendererId as chosen.
// Does not return when the viewer clicks exit or closes the window: the engine is shut down
// (freeSystem) and the process ends with exit status 0. No engine window is fatal.
void menu_initMenu(settingst* settings);
