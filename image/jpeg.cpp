#include "image/loaders.h"

// Decoder in progress: the stream is not read yet.
void image_parseJPEG(imaget*) {}
void image_loadJPEG(const char*, imaget*) {}
