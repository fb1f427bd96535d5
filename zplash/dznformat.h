// The byte layout of a DZN file, shared by the loader that reads it and the tools that write it.
//
// A DZN file is a relocatable memory image: "DZN!", the offset of the relocation table, then the
// design record and everything it reaches. All integers are little-endian, floats IEEE single.
// A pointer is a 32-bit offset counted from file byte 8 (DZN_BASE), 0 meaning null; every non-null
// pointer field is listed in the relocation table and no null one is. Records may lie anywhere in
// any order. Sizes below are the bytes a reader looks at; offsets are from the record's start.
#pragma once

#define DZN_MAGIC "DZN!"
#define DZN_BASE 8         // pointers count from here: the design record
#define DZN_HEADER_RELOC 4 // header word: offset of the relocation table (from DZN_BASE)

// Relocation table: N, a word nobody reads, then N - 1 positions of pointer fields.
#define DZN_RELOC_COUNT 0
#define DZN_RELOC_ENTRIES 8

// designt: the root.
#define DZN_DESIGN_SIZE 24
#define DZN_DESIGN_BITMAPS 0x00
#define DZN_DESIGN_BITMAPCOUNT 0x04
#define DZN_DESIGN_SHAPES 0x08
#define DZN_DESIGN_SHAPECOUNT 0x0C
#define DZN_DESIGN_MOVIES 0x10
#define DZN_DESIGN_MOVIECOUNT 0x14

// Bitmap record (an imaget): width, height and texture are run-time fields.
#define DZN_BITMAP_SIZE 28
#define DZN_BITMAP_ID 0x00
#define DZN_BITMAP_FORMAT 0x04
#define DZN_BITMAP_PAYLOADSIZE 0x14
#define DZN_BITMAP_RAW 0x18

// Payload encodings (the bitmap's format word).
#define DZN_JPEG 2
#define DZN_JPEG_ALPHA 3
#define DZN_LOSSLESS 4
#define DZN_LOSSLESS_ALPHA 5

// Lossless payload header: pixel format, width, height (16-bit), and for the colour-mapped pixel
// format the number of table entries minus one.
#define DZN_LOSSLESS_PIXELFORMAT 0
#define DZN_LOSSLESS_WIDTH 1
#define DZN_LOSSLESS_HEIGHT 3
#define DZN_LOSSLESS_ENTRIES 5
#define DZN_PIXELS_MAPPED 3    // one index byte per pixel, rows padded to 4 pixels
#define DZN_PIXELS_RGB16 4     // big-endian 5:6:5, rows padded to 2 pixels
#define DZN_PIXELS_ARGB32 5    // four bytes A, R, G, B
#define DZN_LOSSLESS_TRAILER 4 // bytes at the payload's end never given to inflate

// shapet.
#define DZN_SHAPE_SIZE 60
#define DZN_SHAPE_ID 0x00
#define DZN_SHAPE_KIND 0x04
#define DZN_SHAPE_XMIN 0x08
#define DZN_SHAPE_YMIN 0x0C
#define DZN_SHAPE_XMAX 0x10
#define DZN_SHAPE_YMAX 0x14
#define DZN_SHAPE_POINTS 0x18
#define DZN_SHAPE_POINTCOUNT 0x1C
#define DZN_SHAPE_BITMAP 0x20
#define DZN_SHAPE_FILLMATRIX 0x24
#define DZN_POINT_SIZE 8 // two floats x, y

// moviet: layers and currentFrame are run-time fields.
#define DZN_MOVIE_SIZE 20
#define DZN_MOVIE_ID 0x00
#define DZN_MOVIE_FRAMES 0x04
#define DZN_MOVIE_LAYERS 0x08
#define DZN_MOVIE_FRAMECOUNT 0x0C
#define DZN_MOVIE_CURRENTFRAME 0x10

// framet: the first command, then a word nobody reads.
#define DZN_FRAME_SIZE 8
#define DZN_FRAME_COMMANDS 0x00

// commandt.
#define DZN_COMMAND_SIZE 12
#define DZN_COMMAND_KIND 0x00
#define DZN_COMMAND_DATA 0x04
#define DZN_COMMAND_NEXT 0x08

// placet.
#define DZN_PLACE_SIZE 28
#define DZN_PLACE_ID 0x00
#define DZN_PLACE_DEPTH 0x04
#define DZN_PLACE_SHAPE 0x10
#define DZN_PLACE_MATRIX 0x14
#define DZN_PLACE_COLOR 0x18

// spritet: sMovie is a run-time field.
#define DZN_SPRITE_SIZE 32
#define DZN_SPRITE_ID 0x04
#define DZN_SPRITE_DEPTH 0x08
#define DZN_SPRITE_NAME 0x10
#define DZN_SPRITE_SMOVIE 0x14
#define DZN_SPRITE_MATRIX 0x18
#define DZN_SPRITE_COLOR 0x1C

#define DZN_MATRIX_SIZE 24 // six floats m0..m5
#define DZN_COLOR_SIZE 32  // alpha, red, green, blue: each a float multiplier and an int32 addend
