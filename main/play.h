// The frame loop: the scenes of a show played one after the other, each timed by a clock. The
// player runs it on the music; the tools that play the whole show (capture, bench-show, bench) run
// the same loop on a frame counter and add what they need through the hooks: a quiet renderer for
// frames nobody looks at, read-back, timing.
//
// A scene starts at the clock's reading when the previous one ended, with interfaces.time 0. Each
// frame: `skip` may end the scene; the scene ends when its animation is over, before that frame is
// drawn; else the frame is cleared, drawn at scene time × DZN_FPS and handed to `present`; then
// interfaces.time = clock − start. Start and time are 32-bit floats, so a tool's frame clock gives
// the times the player would have at the same clock readings. The loop never waits.
//
// Main thread only; needs the engine started and a renderer chosen.
#pragma once

#include <functional>

struct designt;
struct renderert;

struct main_playt {
    // The show's clock in seconds, given the frames presented so far: the music heard (the player)
    // or shown ÷ fps (a tool). Read at each scene's start and after every frame.
    std::function<double(long shown)> clock;
    // Asked before each frame, the scene's first included: true ends the scene there (Escape, a
    // closed window, a tool's time limit). Null: never.
    std::function<bool(long shown, int scene)> skip;
    // Asked before each frame is drawn: the renderer to draw it with, or null for
    // interfaces.renderer, which is put back once the frame is drawn. Null: always the current one.
    std::function<const renderert*(long shown)> renderer;
    // The frame `shown` of scene `scene` is drawn and not yet presented: presents it (the player),
    // reads it back or times it (a tool). False stops the show after this frame.
    std::function<bool(long shown, int scene)> present;
};

// Plays designs[0 … count − 1], prepared, in order. Returns the frames presented.
long main_playShow(designt* const* designs, int count, const main_playt& play);
