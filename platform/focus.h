// Asks for the keyboard focus for a window: raises it and asks the window manager to activate it.
// Where no window manager runs, only the raise happens. Main thread only.
#pragma once

struct windowt;

void window_focus(windowt* window);
