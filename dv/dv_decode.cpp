// Decoding a clip: one decoder instance per clip, selected before every frame so that several clips
// can be decoded alternately.
#include "dv/dv.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "platform/vdec/vdec.h"

#define DV_PARAMS_SIZE 100 // the parameter block's pool block, zero-filled

static_assert(sizeof(vdec_paramst) <= DV_PARAMS_SIZE);

int dv_decBegin(dvt* clip, imaget* image) {
    auto* params = static_cast<vdec_paramst*>(interfaces.mem->malloc(DV_PARAMS_SIZE));
    if (!clip) return -1;
    clip->decoder = params;
    params->width = clip->width;
    params->height = clip->height;
    params->format = VDEC_FORMAT_BGR32;
    image->width = clip->width;
    image->height = clip->height;
    image->raw = static_cast<unsigned char*>(interfaces.mem->malloc(clip->width * clip->height * 4));
    image->format = IMAGE_FORMAT_BGRA;

    vdec_requirementst needs{};
    vdec_call(clip, VDEC_MEMORY_QUERY, params, &needs);
    for (int i = 0; i < VDEC_BUFFERS; ++i)
        params->buffers[i] = needs.sizes[i] > 0 ? interfaces.mem->malloc(needs.sizes[i]) : nullptr;
    // The clip was probed with a decoder at load, so only a lack of memory fails here; the picture
    // then stays black.
    if (int code = vdec_call(clip, VDEC_INIT, params, nullptr))
        error_fail("Error 0x%x in vdec_call(clip, VDEC_INIT, params, 0) (file dv(%d))\n", code, __LINE__);
    int32_t level = DV_POSTPROCESSING;
    vdec_call(clip, VDEC_SET_POSTPROC, params, &level);
    return 0;
}

int dv_decEnd(dvt* clip) {
    if (clip && clip->decoder) vdec_call(clip, VDEC_RELEASE, clip->decoder, nullptr);
    if (clip) clip->decoder = nullptr;
    return 0;
}

int dv_decDecode(dvt* clip, int i, imaget* image) {
    if (!clip || i < 0 || i >= clip->frameCount) return -1;
    if (!clip->decoder || !image->raw) return -1; // not begun, or released: nothing to decode with
    // An instance that cannot be selected must not decode with whichever is current: that would
    // be another clip's, its reference frames spoilt and its picture size not this one's.
    if (vdec_call(clip, VDEC_SELECT, clip->decoder, nullptr) != VDEC_OK) return -1;
    vdec_framet frame{image->raw, clip->index[i].data, clip->index[i].size, 1, clip->width};
    vdec_call(clip, VDEC_DECODE, &frame, nullptr); // a rejected frame leaves the picture as it was
    return 0;
}

int dv_getNextFrame(dvt* clip, imaget* image) {
    if (!clip) return -1;
    dv_decDecode(clip, clip->frame, image);
    int last = clip->frame == clip->frameCount - 1 ? 1 : 0;
    clip->frame = (clip->frame + 1) % clip->frameCount;
    return last;
}

static const dv_interfacet dv_interface = {dv_decBegin, dv_decEnd, dv_decDecode, dv_loadDV, dv_getNextFrame};

const dv_interfacet* dv_getInterface() {
    return &dv_interface;
}
