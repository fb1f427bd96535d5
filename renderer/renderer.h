// The renderer interface: one table of seventeen operations through which all drawing goes, and the
// records that cross it. Two backends fill the table (OpenGL, renderer id 32; Direct3D 8, id 16);
// the window module picks one with z3d_loadRenderer and stores it in interfaces.renderer.
//
// Coordinates. 2D drawing and viewport rectangles use the virtual screen given to Init (always
// 640 × 480): origin top-left, y downwards, whatever the real client size. Matrices are 16 floats,
// element 4·r + c, row vectors multiplied on the left, translation in elements 12..14 (the order
// OpenGL's matrix calls take). Colours are floats red, green, blue, alpha in 0..1.
//
// Lifecycle: Resize may come once before Init (while the window module sizes the window); Init
// once; then per frame ClearBuffer, drawing, ShowBuffer; Close once at shut-down. Render state an
// operation does not mention stays as the previous operation left it.
//
// Threading: main thread only; the OpenGL context is current there from Init to Close, and the
// Direct3D device is driven from there (its own worker threads only rasterize).
#pragma once

#include <cstdint>

struct imaget;     // picture record (image/image.h)
struct windowt;    // window layer (platform/window/window.h)
struct trackt;     // animation track (3D scene module)
struct scenelistt; // the scene's object, camera and light lists (3D scene module)

// Three floats; shared with the math library.
struct pointt {
    float x, y, z;
};

// Low byte of nodet.flags.
#define NODE_BLEND 0x01    // alpha blend (src alpha, 1 - src alpha), no culling, lighting off for it
#define NODE_WIRE 0x02     // wireframe lines
#define NODE_NOZWRITE 0x08 // depth test on, depth writes off
#define NODE_FIXEDTEX 0x10 // material not applied; the backend's fixed texture stays bound
#define NODE_FLAT 0x40     // one normal per triangle (fnormals) instead of vnormals
#define NODE_FLAGS_MASK 0xff

// nodet.type.
#define NODE_DUMMY 0 // a transform only
#define NODE_MESH 1  // a transform with a mesh

// Bit of imaget.format: pixels stored B, G, R, A instead of R, G, B, A.
#define IMAGE_FORMAT_BGRA 0x2000

// quadt.color alpha that means "opaque, no blending" (compared bit for bit).
#define QUAD_OPAQUE (-1.0f)

// A triangle mesh.
struct objectt {
    int32_t* faces;   // 3·numFaces vertex indices, in drawing order
    pointt* verts;    // numVerts positions
    pointt* fnormals; // numFaces normals, one per triangle
    pointt* vnormals; // numVerts normals
    int32_t* tfaces;  // 3·numFaces texture-coordinate indices, or null: the vertex index is used
    float* tverts;    // (u, v) pairs, or null: untextured
    int32_t material; // index into scenet.materials
    int32_t numFaces;
    int32_t numVerts;
};

// One texture reference of a material.
struct texturet {
    uintptr_t handle; // renderer texture handle, copied from image->texture at scene start
    char* path;       // file path as exported; the part after the last backslash names the member
    imaget* image;    // filled at scene start
};

struct materialt {
    float ambient[4];
    float diffuse[4];    // also the vertex colour
    float color3[4];     // not applied by either backend
    texturet** textures; // only the first is drawn
    int32_t numTextures; // 0 = untextured
};

struct camerat {
    pointt position; // eye
    pointt target;   // point looked at
    float roll;      // about the viewing axis, radians
    float fov;       // field of view, radians
};

// A point light without colour; the backends give it a fixed intensity.
struct lightt {
    pointt position;
};

// One node of a scene hierarchy. RenderObject gets copies of it: it reads the node, never keeps it.
struct nodet {
    int32_t enabled; // 0: the node and its subtree are skipped
    uint32_t flags;  // low byte: NODE_* flags
    char* name;
    int32_t type;      // NODE_DUMMY, NODE_MESH; other values are neither transformed nor drawn
    void* object;      // objectt for a mesh node; camerat / lightt in camera and light entries
    trackt* tracks;    // position, rotation, scale (cameras: position, target, fov, roll)
    void* handle;      // renderer-private per-node data (OpenGL keeps none)
    float rotation[4]; // rest rotation, quaternion w, x, y, z
    pointt scale;
    pointt position;
    pointt pivot;    // geometry is moved by -pivot before rotation and scale
    float world[16]; // world matrix, recomputed every frame
    int32_t numChildren;
    nodet** children;
};

// The scene header; RenderObject reads only its material table.
struct scenet {
    nodet* root;           // its children are the top-level nodes
    materialt** materials; // indexed by objectt.material; entries may be null
    int32_t numMaterials;
    scenelistt* lists;
    int32_t length; // animation length in ticks; 160 ticks per frame, 30 frames per second
};

// A textured 2D quad in virtual-screen pixels.
struct quadt {
    float verts[4][3];  // corners x, y (third value unused), in drawing order around the quad
    float tverts[4][2]; // (u, v) per corner
    uintptr_t texture;  // an image's texture handle
    float color[4];     // r, g, b, a; a = QUAD_OPAQUE: opaque; a = 1.0: (one, 1 - src alpha);
                        // any other a: additive (src alpha, one)
};

struct renderert {
    // Makes the drawing context for the window; width × height is the virtual screen. Returns the
    // device handle, null when no device could be made. OpenGL ignores fullScreen.
    void* (*Init)(windowt* window, int width, int height, int bitsPerPixel, int fullScreen);
    // Releases everything Init made.
    void (*Close)();
    // The client area is now width × height pixels; may come before Init, which keeps the size.
    void (*Resize)(int width, int height);
    // Draws a NODE_MESH node's mesh with node->world on top of the camera view, its flags and
    // material scene->materials[object->material]; a null material leaves colour and texture as
    // they were. Sets the material colours' alpha to 1.0 in the scene. Depth test stays on.
    void (*RenderObject)(const nodet* node, scenet* scene);
    // Called once per mesh node before it is drawn; may keep per-node data in node->handle.
    void (*addObject)(nodet* node);
    // Resamples image->raw in place to power-of-two sides (interfaces.image->adjustTo2n), uploads it
    // and stores the handle in image->texture; width and height keep their values on entry.
    // mip 0: clamped, no mipmaps; mip != 0: full mipmap chain, repeating.
    void (*AddTexture)(imaget* image, int mip);
    // Frees the texture image->texture.
    void (*DeleteTexture)(imaget* image);
    // Sets projection (fov · 43.60936687437331 degrees, near 0.1, far 10000) and view (eye at
    // position looking at target, z up, rolled by roll).
    void (*SetCamera)(const camerat* camera);
    // Copies a width × height block of the frame into destination: 32-bit pixels, bytes B, G, R, A,
    // rows from the block's bottom row up, no padding. (x, y): lower-left corner counted from the
    // bottom of the client area (OpenGL) or upper-left from the top (Direct3D).
    void (*GetBuffer)(int x, int y, int width, int height, void* destination);
    // Ends the frame's drawing and presents it.
    void (*ShowBuffer)();
    // Clears colour to opaque red and the depth buffer; opens the frame's drawing.
    void (*ClearBuffer)();
    // Draws the image's texture untinted with its top-left corner at (x, y) (virtual screen in
    // OpenGL, client pixels in Direct3D); alpha >= 0 blends (src alpha, 1 - src alpha) with it,
    // alpha < 0 is opaque. Depth test and writes are on afterwards.
    void (*RenderImage)(float x, float y, float width, float height, float alpha, const imaget* image);
    // index 0..7: lighting on, light index on, a point light at world (x, -z, -y); call after
    // SetCamera. index -1: all eight lights and lighting off (light may be null).
    void (*SetLight)(const lightt* light, int index);
    // Draws one quad with its texture modulated by its colour in the blend mode its alpha selects.
    // Afterwards depth test and writes are on, lighting and culling off, texturing on.
    void (*renderQuad)(const quadt* quad);
    // Restricts drawing to a virtual-screen rectangle (origin top-left), scaled to the client area.
    void (*setViewport)(float x, float y, float width, float height);
    // Drawing covers the whole client area again.
    void (*resetViewport)();
    // A constant description of the backend.
    const char* (*QueryRenderer)();
};

// The backends' tables.
extern const renderert z3d_openglRenderer;
extern const renderert z3d_direct3dRenderer;

// Id 32 stores the OpenGL table in *table, id 16 the Direct3D 8 table; any other id leaves *table
// unchanged.
void z3d_loadRenderer(int rendererId, const renderert** table);
