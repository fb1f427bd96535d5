// Loading a clip: the file into the pool, every offset and size checked, native records built.
#include "dv/dv.h"

#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/memsys.h"
#include "platform/vdec/vdec.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters: 00 01 00 00 gives 256, and FF FF FF FF gives -1. Four bytes must be readable.
int32_t word(const unsigned char* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

// Returns null as a clip pointer so that a failed check can write its message and leave in one
// statement. A message too long for the buffer is cut and still terminated.
dvt* fault(char* message, int messageSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, size_t(messageSize), format, args);
    va_end(args);
    return nullptr;
}

// The range is tested first, so check2n sees only sides from 1 to IMAGE_MAX_SIDE.
bool powerOfTwoSide(int32_t side) {
    return side >= 1 && side <= IMAGE_MAX_SIDE && check2n(side) == 0;
}

// True when a decoder for the clip's sides takes frame 0 and gives a picture of those sides.
bool decoderAcceptsHeader(const dvt* clip) {
    void* instance = nullptr;
    vdec_paramst params{clip->width, clip->height, VDEC_FORMAT_BGR32, 0, {&instance}};
    if (vdec_call(nullptr, VDEC_INIT, &params, nullptr) != VDEC_OK) return false;
    vdec_framet frame{nullptr, clip->index[0].data, clip->index[0].size, 0, clip->width};
    // The verdict is kept until the trial decoder has been released, so a rejected stream does not
    // leave it behind.
    bool accepted = vdec_call(nullptr, VDEC_DECODE, &frame, &params) == VDEC_OK;
    vdec_call(nullptr, VDEC_RELEASE, &params, nullptr);
    return accepted;
}

} // namespace

// Tries every byte offset, as a packet can hold other data before or between its frame headers.
// The loop bound keeps the type byte readable, so fewer than 5 bytes yield 0. A type byte of 0x56
// shifted right by 6 is 1, thus 'P'.
int dv_frameTypes(const unsigned char* data, int size, char* types, int count) {
    static const char names[4] = {'I', 'P', 'B', 'S'};
    int found = 0;
    // A frame header: start code 00 00 01 B6, then the coding type in the top two bits.
    for (int i = 0; i + 4 < size && found < count; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6)
            types[found++] = names[data[i + 4] >> 6];
    return found;
}

// The checks are ordered so that each read is covered by an earlier size test. The finished record
// points into image instead of copying the frames.
dvt* dv_readClip(const char* name, unsigned char* image, int size, char* message, int messageSize) {
    if (size < 4 || std::memcmp(image, DV_MAGIC, 4))
        return fault(message, messageSize, "DV error: %s not a DV file!", name);
    if (size < DV_HEADER_SIZE)
        return fault(message, messageSize, "DV error: %s: the header is cut short (%d of %d bytes)", name,
                     size, DV_HEADER_SIZE);
    int32_t width = word(image + 8), height = word(image + 12);
    int32_t frameCount = word(image + 20), index = word(image + 24);
    if (!powerOfTwoSide(width) || !powerOfTwoSide(height))
        return fault(message, messageSize, "DV error: %s: sides %d x %d are not powers of two up to %d", name,
                     width, height, IMAGE_MAX_SIDE);
    if (frameCount <= 0) return fault(message, messageSize, "DV error: %s: %d frames", name, frameCount);
    // 64-bit sums, because an index near INT32_MAX would overflow an int here. With index 0 and 10
    // frames the table starts at 56 and the first frame at 136.
    long long table = DV_HEADER_SIZE + (long long)index;
    long long position = table + (long long)DV_TABLE_ENTRY_SIZE * frameCount; // the frames follow the table
    // The last test keeps the byte count of the allocation below within an int.
    if (index < 0 || position > size || frameCount > INT32_MAX / int(sizeof(dv_framet)))
        return fault(message, messageSize,
                     "DV error: %s: the frame table (%d frames at byte %lld) runs past the end of the file "
                     "(%d bytes)",
                     name, frameCount, table, size);

    auto* frames = static_cast<dv_framet*>(interfaces.mem->malloc(int(sizeof(dv_framet)) * frameCount));
    for (int i = 0; i < frameCount; ++i) {
        int32_t frameSize = word(image + table + (long long)DV_TABLE_ENTRY_SIZE * i);
        // A negative size would move position backwards; refusing it and any overrun keeps
        // position within the file for the next frame. A size of 0 is accepted.
        if (frameSize < 0 || position + frameSize > size)
            return fault(
                message, messageSize,
                "DV error: %s: frame %d (%d bytes at byte %lld) runs past the end of the file (%d bytes)",
                name, i, frameSize, position, size);
        frames[i] = {frameSize, image + position};
        char types[64];
        int count = dv_frameTypes(frames[i].data, frameSize, types, int(sizeof types));
        // Only the first count entries of types have been written, so the search must stop there.
        if (std::memchr(types, 'B', size_t(count)))
            return fault(message, messageSize,
                         "DV error: %s: frame %d is a B-frame; a clip is decoded one frame at a time in "
                         "order and may hold only I- and P-frames",
                         name, i);
        position += frameSize;
    }

    auto* clip = static_cast<dvt*>(interfaces.mem->malloc(int(sizeof(dvt))));
    // Decoding starts at frame 0 whatever the file's frame field says.
    *clip = dvt{nullptr, width, height, 0, frameCount, frames, {}};
    // Comes last because the trial needs the clip's sides and the entry of frame 0 in its table.
    if (!decoderAcceptsHeader(clip))
        return fault(message, messageSize,
                     "DV error: %s: the decoder rejects the stream (frame 0 gives no %d x %d picture)", name,
                     width, height);
    return clip;
}

dvt* dv_loadDV(const char* name) {
    int size = interfaces.file->loadFileToTemp(name);
    if (!size) {
        error_fail("size = interfaces.file->loadFileToTemp(dvfile) (file dv(%d)) returned 0x%x\n", __LINE__,
                   size);
        return nullptr;
    }
    // The frame table will point into this block, so it has to outlive the clip and is not
    // released here.
    auto* raw = static_cast<unsigned char*>(interfaces.mem->malloc(size));
    if (!raw) {
        error_fail("(int)(raw = interfaces.mem->malloc(size)) (file dv(%d)) returned 0x%x\n", __LINE__, 0);
        return nullptr;
    }
    interfaces.mem->copyFromTemp(raw, size);
    char message[ERROR_BUFFER_SIZE];
    dvt* clip = dv_readClip(name, raw, size, message, sizeof message);
    // The message goes in as an argument, not as the format, since the file name inside it could
    // contain a percent sign.
    if (!clip) error_fail("%s", message);
    return clip;
}
