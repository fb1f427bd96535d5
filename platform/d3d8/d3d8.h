// A software Direct3D 8 device: the subset of the device interface that the Direct3D renderer
// backend and its mesh streams call, drawn by our own rasterizer into system memory and presented
// through the window layer. Names, types and results follow Direct3D 8; only what is listed here
// exists.
//
// What it does: one device per window; a back buffer (X8R8G8B8) with a 24-bit depth buffer;
// vertex buffers (formats XYZ|TEX1 and XYZ|NORMAL|TEX2); textures (A8R8G8B8, any number of
// levels); world, view and projection transforms; one material and eight lights (per-vertex
// lighting: point, directional and spot lights without falloff, range and attenuation, no
// specular); triangle lists with clipping against the near and far planes and the viewport;
// solid and wireframe fill, culling, depth test and writes, alpha test, texture stage 0 (colour
// and alpha operations DISABLE, SELECTARG1, SELECTARG2, MODULATE on TEXTURE, DIFFUSE, CURRENT,
// TFACTOR), point and linear filtering, a point mip filter, wrap and clamp addressing, and
// blending with factors ZERO, ONE, SRCALPHA and INVSRCALPHA.
//
// Rasterization follows Direct3D 8's rules: pixel centres at integer coordinates, the top-left
// fill rule on 4-bit sub-pixel vertices, perspective-correct colours and texture coordinates.
// Draw calls are transformed and set up at once and rasterized in batches on every core (bands
// of rows per thread); a batch is finished before anything reads or frees what it uses (Clear,
// EndScene, Present, CopyRects, a texture lock or release, device release).
//
// Threading: one thread drives a device (it is created without multithreading support); the
// device's own worker threads only ever touch its back and depth buffers.
#pragma once

#include <cstdint>

struct windowt;

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint32_t D3DCOLOR; // 0xAARRGGBB

#define D3D_OK 0
#define D3DERR_INVALIDCALL HRESULT(0x8876086c)
#define D3DERR_NOTAVAILABLE HRESULT(0x8876086a)
#define D3DERR_OUTOFVIDEOMEMORY HRESULT(0x8876017c)
#define FAILED(hr) (HRESULT(hr) < 0)
#define SUCCEEDED(hr) (HRESULT(hr) >= 0)

#define D3D_SDK_VERSION 120
#define D3DADAPTER_DEFAULT 0

enum D3DDEVTYPE { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x20
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x40

enum D3DFORMAT {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21, // 32-bit word 0xAARRGGBB: bytes B, G, R, A
    D3DFMT_X8R8G8B8 = 22, // the same with the top byte unused
    D3DFMT_D24S8 = 75,
};
enum D3DPOOL { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DSWAPEFFECT { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DBACKBUFFER_TYPE { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DPRIMITIVETYPE { D3DPT_TRIANGLELIST = 4 };
enum D3DTRANSFORMSTATETYPE { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };
enum D3DLIGHTTYPE { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

#define D3DUSAGE_WRITEONLY 0x8
#define D3DUSAGE_DYNAMIC 0x200

#define D3DLOCK_READONLY 0x10
#define D3DLOCK_NOSYSLOCK 0x800
#define D3DLOCK_DISCARD 0x2000

#define D3DCLEAR_TARGET 0x1
#define D3DCLEAR_ZBUFFER 0x2
#define D3DCLEAR_STENCIL 0x4

// Flexible vertex formats: the two layouts the device reads.
#define D3DFVF_XYZ 0x002
#define D3DFVF_NORMAL 0x010
#define D3DFVF_TEX1 0x100
#define D3DFVF_TEX2 0x200

enum D3DRENDERSTATETYPE {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_MAX = 144,
};
enum D3DTEXTURESTAGESTATETYPE {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MAX = 19,
};
enum D3DZBUFFERTYPE { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum D3DFILLMODE { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum D3DCULL { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DBLEND { D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6 };
enum D3DTEXTUREOP { D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4 };
#define D3DTA_DIFFUSE 0
#define D3DTA_CURRENT 1
#define D3DTA_TEXTURE 2
#define D3DTA_TFACTOR 3
enum D3DTEXTUREADDRESS { D3DTADDRESS_WRAP = 1, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREFILTERTYPE { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

// Row-vector matrices: element 4·r + c, translation in 12..14.
struct D3DMATRIX {
    float m[16];
};
struct D3DVECTOR {
    float x, y, z;
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};
struct D3DLIGHT8 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position;  // world space
    D3DVECTOR Direction; // world space, directional and spot lights
    float Range;         // beyond it a point or spot light gives nothing
    float Falloff;
    float Attenuation0, Attenuation1, Attenuation2; // 1 / (a0 + a1·d + a2·d²)
    float Theta, Phi;                               // spot cone angles, radians
};
// X, Y, Width, Height in back-buffer pixels; depth range MinZ … MaxZ in 0 … 1.
struct D3DVIEWPORT8 {
    DWORD X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth, BackBufferHeight; // 0 in a windowed device: the window's client size
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    UINT MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    windowt* hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};
struct D3DLOCKED_RECT {
    int Pitch; // bytes from one row to the next
    void* pBits;
};
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DPOOL Pool;
    UINT Width, Height;
};
struct RECT {
    long left, top, right, bottom;
};
struct POINT {
    long x, y;
};

struct IDirect3DDevice8;
namespace d3d8 {
struct devicet;
struct texturet;
} // namespace d3d8

// A reference-counted object: Release frees it at zero and returns the remaining count. The
// operations are virtual so that on Windows the same calls reach the system's own device through
// adapter objects (platform/windows/d3d8_library.cpp); the software device is the base.
struct IUnknown8 {
    UINT AddRef() { return ++references; }
    UINT Release();

  protected:
    IUnknown8() = default;
    virtual ~IUnknown8() = default;
    UINT references = 1;
};

struct IDirect3DVertexBuffer8 : IUnknown8 {
    // Maps bytes offset … offset + size − 1 (size 0: to the end) for writing; D3DERR_INVALIDCALL when
    // the range leaves the buffer or the buffer is already locked. Data already drawn is unaffected.
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    virtual HRESULT Unlock();

    UINT length = 0;
    DWORD usage = 0, fvf = 0;
    BYTE* bytes = nullptr;
    bool locked = false;
    ~IDirect3DVertexBuffer8() override;
};

// A level of a texture, or a stand-alone image surface, or the back buffer.
struct IDirect3DSurface8 : IUnknown8 {
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    virtual HRESULT UnlockRect();
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc);

    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    UINT width = 0, height = 0;
    int pitch = 0; // bytes
    uint32_t* pixels = nullptr;
    bool ownsPixels = false;
    IDirect3DDevice8* device = nullptr; // finishes drawing before the pixels are handed out
    IUnknown8* owner = nullptr;         // the texture a level belongs to (kept alive by it)
    ~IDirect3DSurface8() override;
};

struct IDirect3DTexture8 : IUnknown8 {
    virtual DWORD GetLevelCount() { return levelCount; }
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    // Level pixels for writing (or reading); finishes any drawing that samples the texture first.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    virtual HRESULT UnlockRect(UINT level);

    UINT levelCount = 0;
    IDirect3DSurface8* levels[16] = {};
    IDirect3DDevice8* device = nullptr;
    ~IDirect3DTexture8() override;
};

struct IDirect3DDevice8 : IUnknown8 {
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture8** texture);
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** buffer);
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                       IDirect3DSurface8** surface);
    // The back buffer, with a reference for the caller.
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface);
    // Copies whole source rectangles (null: the whole surface) to the same places in destination.
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count,
                              IDirect3DSurface8* destination, const POINT* points);

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    // Stage 0 only; null unbinds (the stage then reads opaque white for its texture).
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture);

    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    // state := matrix · state.
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material);
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light);
    virtual HRESULT LightEnable(DWORD index, BOOL enable);
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable);
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport);
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport);

    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride);
    // A flexible vertex format (D3DFVF_*) of the two the device reads.
    virtual HRESULT SetVertexShader(DWORD fvf);
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);

    // Clears the viewport rectangle (rects must be null): colour, depth (clamped to 0 … 1).
    virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil);
    virtual HRESULT BeginScene();
    virtual HRESULT EndScene();
    // Shows the whole back buffer in the device window, stretched to its client area.
    virtual HRESULT Present(const RECT* source, const RECT* destination, windowt* window, const void* dirty);

    d3d8::devicet* state = nullptr;
    ~IDirect3DDevice8() override;
};

struct IDirect3D8 : IUnknown8 {
    // A device for the window. The software device has no hardware vertex processing: asking for
    // it fails with D3DERR_NOTAVAILABLE. A full-screen device gets the back buffer size given; a
    // windowed one with size 0 takes the client size. Devices may be driven from different threads
    // (one thread per device): they share one pool of raster threads, one batch at a time.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, windowt* window, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device);
};

// The library's one entry point: null unless sdkVersion is D3D_SDK_VERSION.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);

// Run-time loading of the library the way the backend expects it: d3d8_loadLibrary("d3d8.dll")
// gives a module handle (null for any other name), d3d8_getProcAddress(module, "Direct3DCreate8")
// the entry point.
void* d3d8_loadLibrary(const char* name);
void* d3d8_getProcAddress(void* module, const char* name);

// Faults a test can switch on to reach the failure paths of a caller: the library missing, the
// entry point missing, the object not made, no device. 0 switches all off.
#define D3D8_FAULT_NO_LIBRARY 0x1
#define D3D8_FAULT_NO_ENTRY 0x2
#define D3D8_FAULT_NO_OBJECT 0x4
#define D3D8_FAULT_NO_DEVICE 0x8
void d3d8_setFaults(int faults);
