// The DZN scene of the rendered-frame test, kept apart from the picture helpers (whose frame
// record shares its name with the DZN frame record).
#pragma once

// Builds the scene, loads it into the pool and prepares it (the renderer must be set).
void renderScene_load();
// One showDZN call on it at that frame time.
int renderScene_show(float frame);
