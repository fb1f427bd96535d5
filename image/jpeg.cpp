// JPEG decoding from memory through libjpeg's 6.2 interface: a memory source over the record's
// bytes, an error exit that jumps back here, and the library's working memory on the OS heap.
#include "image/loaders.h"

#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/malloc.h"
#include "core/memsys.h"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct my_error_mgr {
    jpeg_error_mgr pub;
    jmp_buf setjmp_buffer;
};

// One decoder, reused for every picture: only one JPEG is decoded at a time.
jpeg_decompress_struct cinfo;
my_error_mgr jerr;
jpeg_source_mgr source;
// Set while the row buffer is the pool's most recent block, so an error can give it back.
JSAMPROW heldRow;

// Handed to the decoder when it asks for bytes past the end: the stream then ends cleanly.
const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};

bool isOurs(j_common_ptr common) {
    return common == reinterpret_cast<j_common_ptr>(&cinfo);
}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// Never reads past `size`: a stream that runs out gets a warning and an end-of-image marker.
boolean fill_input_buffer(j_decompress_ptr decoder) {
    WARNMS(decoder, JWRN_JPEG_EOF);
    decoder->src->next_input_byte = endOfImage;
    decoder->src->bytes_in_buffer = sizeof endOfImage;
    return TRUE;
}

// A skip beyond the end lands on the supplied end-of-image marker.
void skip_input_data(j_decompress_ptr decoder, long count) {
    if (count <= 0) return;
    if (static_cast<unsigned long>(count) > decoder->src->bytes_in_buffer) {
        fill_input_buffer(decoder);
        return;
    }
    decoder->src->next_input_byte += count;
    decoder->src->bytes_in_buffer -= static_cast<size_t>(count);
}

boolean resync_to_restart(j_decompress_ptr, int) {
    return TRUE;
}

void my_error_exit(j_common_ptr common) {
    char message[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, message);
    std::longjmp(reinterpret_cast<my_error_mgr*>(common->err)->setjmp_buffer, 1);
}

// Copies a row of `components`-byte pixels into R,G,B,A words; a grey value Y becomes Y,Y,Y,255.
void expandRow(const JSAMPLE* from, unsigned char* out, int width, int components) {
    for (int i = 0; i < width; ++i, from += components, out += 4) {
        if (components == 1) {
            out[0] = out[1] = out[2] = from[0];
            out[3] = 255;
            continue;
        }
        for (int b = 0; b < 4; ++b) out[b] = b < components ? from[b] : 255;
    }
}

} // namespace

// The library's memory hooks for small and large objects: our decoder's memory comes from the OS
// heap; any other libjpeg object in the process keeps the C heap.
extern "C" {
void* jpeg_get_small(j_common_ptr common, size_t size) {
    if (!isOurs(common)) return std::malloc(size);
    return size <= INT_MAX ? malloc_malloc(static_cast<int>(size)) : nullptr;
}
void jpeg_free_small(j_common_ptr common, void* object, size_t) {
    if (isOurs(common))
        malloc_free(object);
    else
        std::free(object);
}
void* jpeg_get_large(j_common_ptr common, size_t size) {
    return jpeg_get_small(common, size);
}
void jpeg_free_large(j_common_ptr common, void* object, size_t size) {
    jpeg_free_small(common, object, size);
}
// Everything asked for is granted, so the library never needs a backing store.
size_t jpeg_mem_available(j_common_ptr, size_t, size_t maxBytesNeeded, size_t) {
    return maxBytesNeeded;
}
void jpeg_open_backing_store(j_common_ptr common, struct backing_store_struct*, long) {
    ERREXIT(common, JERR_NO_BACKING_STORE);
}
// The memory system's start and end, so that a static libjpeg takes the whole memory system from
// here instead of also linking its own module of the same functions. 0: no limit of its own.
long jpeg_mem_init(j_common_ptr) {
    return 0;
}
void jpeg_mem_term(j_common_ptr) {}
}

void image_parseJPEG(imaget* image) {
    // A stream that opens FF D9 FF D8 gets an empty SOI/EOI pair in front instead.
    if (image->size >= 4 && image->raw[1] == 0xD9 && image->raw[3] == 0xD8)
        std::swap(image->raw[1], image->raw[3]);

    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = my_error_exit;
    heldRow = nullptr;
    if (setjmp(jerr.setjmp_buffer)) {
        // A broken stream ends this picture; the pool and the OS heap get their blocks back.
        if (heldRow) interfaces.mem->freeLast();
        heldRow = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    source.init_source = init_source;
    source.fill_input_buffer = fill_input_buffer;
    source.skip_input_data = skip_input_data;
    source.resync_to_restart = resync_to_restart;
    source.term_source = term_source;
    source.next_input_byte = image->raw;
    source.bytes_in_buffer = image->raw && image->size > 0 ? static_cast<size_t>(image->size) : 0;
    cinfo.src = &source;

    // A first block with only coding tables keeps them in force for the image that follows.
    if (jpeg_read_header(&cinfo, FALSE) == JPEG_HEADER_TABLES_ONLY) jpeg_read_header(&cinfo, TRUE);
    // A side above the texture limit is brought down by the resampler later; a picture too large for
    // it could never become a texture, and its buffers (gigabytes for a damaged header) would exhaust
    // the OS heap and the pool, so it is not decoded.
    jpeg_calc_output_dimensions(&cinfo);
    if ((cinfo.output_width > IMAGE_MAX_SIDE || cinfo.output_height > IMAGE_MAX_SIDE) &&
        !image_resampleFits(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height))) {
        error_fail("JPEG picture %dx%d is too large to become a texture (file jpeg(%d))\n",
                   cinfo.output_width, cinfo.output_height, __LINE__);
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    }
    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width), height = static_cast<int>(cinfo.output_height);
    const int components = cinfo.output_components;
    if (width == 640 && height == 480) {
        image->width = 1;
        image->height = 1;
        image->format = 0;
        image->raw = interfaces.mem->temparea;
        interfaces.log->addLine("warning: skipping image!\n");
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    // Pixels wider than a word (an unknown colour space of 5 or more components) cannot be laid out.
    if (components > 4) ERREXIT(&cinfo, JERR_BAD_J_COLORSPACE);
    const int w = image_bufferSide(width), h = image_bufferSide(height);
    unsigned char* out;
    if (!(out = static_cast<unsigned char*>(interfaces.mem->malloc((h + 1) * w * 4))))
        error_fail("(int)(out = interfaces.mem->malloc((h + 1)*w*4)) (file jpeg(%d)) returned 0x%x\n",
                   __LINE__, 0);
    image->raw = out;
    image->width = width;
    image->height = height;
    image->format = 0;

    const int bpl = width * 4;
    JSAMPROW buffer[1];
    if (!(buffer[0] = static_cast<JSAMPROW>(interfaces.mem->malloc(bpl))))
        error_fail("(int)(buffer[0] = (JSAMPROW)interfaces.mem->malloc(bpl)) (file jpeg(%d)) returned 0x%x\n",
                   __LINE__, 0);
    heldRow = buffer[0];
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* row = out + static_cast<size_t>(cinfo.output_scanline) * bpl;
        if (jpeg_read_scanlines(&cinfo, buffer, 1) != 1) break;
        expandRow(buffer[0], row, width, components);
    }
    interfaces.mem->freeLast();
    heldRow = nullptr;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void image_loadJPEG(const char* name, imaget* image) {
    int size;
    if (!(size = interfaces.file->loadFileToTemp(name)))
        error_fail("size = interfaces.file->loadFileToTemp(jpegfile) (file jpeg(%d)) returned 0x%x\n",
                   __LINE__, size);
    image->size = size;
    image->raw = interfaces.mem->temparea;
    image_parseJPEG(image);
}
