// The operations behind the image table, for the files of this module that call one another
// directly (the TGA loader sets alpha and swaps colours; the table binds them all).
#pragma once

#include "image/image.h"

void image_loadImage(const char* name, imaget* image);
void image_parseJPEG(imaget* image);
void image_loadJPEG(const char* name, imaget* image);
void image_loadTGA(const char* name, imaget* image);
void image_addAlpha(imaget* image, int alpha);
void image_swapColors(imaget* image);
void image_invertColors(imaget* image);
void image_resample(imaget* image, int newWidth, int newHeight);
void image_adjustTo2n(imaget* image);

// Pixel-buffer side for a decoded side n: its power of two, or n itself when it already is one or is
// longer than the largest texture side (the adjustment reports those).
int image_bufferSide(int n);

// True when image_resample can take a width × height source: it and its spare row fit in the
// temporary area, and its 17.15 positions in 32 bits.
bool image_resampleFits(int width, int height);

// Builds the pixels of the TGA file `name` from its size bytes at data (see image_loadTGA).
void image_decodeTGA(const char* name, const unsigned char* data, int size, imaget* image);
