#include "image/loaders.h"

// Loader in progress: waits for the file module.
void image_loadTGA(const char*, imaget*) {}
