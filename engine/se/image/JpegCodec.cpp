#include "se/image/ImageCodecs.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace se::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
void onMessage(j_common_ptr) {}

// libjpeg only warns about a body cut short or entropy data that does not decode, and then fills
// the rest of the picture with grey: a tiny body claiming 4096 x 4096 would cost a whole
// decode for a picture that is not there. Those count as failures; stray bytes between
// markers, which cameras write and which lose nothing, do not.
void onEmit(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA)
        std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Everything that may longjmp lives here, with only plain locals; the caller owns the buffers.
bool readJpeg(jpeg_decompress_struct* info, ErrorManager* errors, const uint8_t* data, size_t size,
              size_t maxPixels, int& width, int& height, std::vector<uint8_t>& rgba,
              std::vector<uint8_t>& row) {
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (size_t(info->image_width) * info->image_height > maxPixels)
        return false;
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    const JDIMENSION w = info->output_width, h = info->output_height;
    if (w == 0 || h == 0 || w > JDIMENSION(kMaxImageSide) || h > JDIMENSION(kMaxImageSide) ||
        size_t(w) * h > kMaxImagePixels || info->output_components != 3)
        return false;
    rgba.resize(size_t(w) * h * 4);
    row.resize(size_t(w) * 3);
    while (info->output_scanline < h) {
        const JDIMENSION y = info->output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(info, rows, 1) != 1)
            return false;
        uint8_t* out = rgba.data() + size_t(y) * w * 4;
        for (JDIMENSION x = 0; x < w; ++x) {
            out[x * 4 + 0] = row[x * 3 + 0];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(info);
    width = int(w);
    height = int(h);
    return true;
}

} // namespace

bool looksLikeJpeg(const uint8_t* data, size_t size) {
    return data && size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

bool decodeJpeg(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
                size_t maxPixels) {
    if (!data || !looksLikeJpeg(data, size))
        return false;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    errors.base.emit_message = onEmit;
    std::vector<uint8_t> pixels, row;
    int w = 0, h = 0;
    const bool ok = readJpeg(&info, &errors, data, size, maxPixels, w, h, pixels, row);
    jpeg_destroy_decompress(&info);
    if (!ok)
        return false;
    width = w;
    height = h;
    rgba = std::move(pixels);
    return true;
}

} // namespace se::detail
