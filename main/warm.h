// Warming a scene up while the show loads, so its first frame shown costs no more than the ones
// after it: the renderer builds what it builds on first use (on a software rasteriser, the drawing
// code for every new combination of state it meets) and the placeholders decode their first clip
// picture and pose their 3D scene. Playing the scene from frame 0 afterwards shows the same
// pictures as without it.
#pragma once

struct designt;

// Draws frame 0 of a prepared design into the back buffer and waits until it is drawn; nothing is
// presented, and the next frame's ClearBuffer wipes it. interfaces.time is 0 afterwards.
void main_warmScene(designt* design);
