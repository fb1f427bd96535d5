// A Z3D scene as a placeholder takes it: the file module finds the member, the loader rebuilds the
// records, the scene starts (textures, vertex normals, renderer objects) with a renderer that only
// hands out numbers, and a few frames are animated through the camera the player asks for.
#include "core/interfaces.h"
#include "fuzz/harness.h"
#include "renderer/null.h"
#include "scene3d/internal.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_startEngine();
    interfaces.renderer = &renderer_nullRenderer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_serveFile("fuzz.z3d", data, size);
    fuzz_input scope;
    try {
        scenet* scene = z3d_loadZ3d("fuzz.z3d");
        z3d_initScene(scene);
        for (float seconds : {0.0f, 0.5f, 7.25f}) {
            interfaces.time = seconds;
            z3d_showScene(scene, "Camera01");
        }
    } catch (const fuzz_fatal&) {
    }
    z3d_resetState(); // the current camera lived in the pool memory just handed back
    return 0;
}
