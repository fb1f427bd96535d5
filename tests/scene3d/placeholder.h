// A prepared DZN design whose sprite "scene(room.z3d)" places the rectangle (10, 20) … (110, 95),
// moved by (100, 50). Apart from the picture tests, whose frame record shares a name with the player's.
#pragma once

struct designt;
designt* placeholderDesign();
// zplash->showDZN(design, frame).
void showPlaceholderDesign(designt* design, float frame);
