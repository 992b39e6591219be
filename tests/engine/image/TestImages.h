/*
 * Builds PNG and JPEG files in memory with libpng and libjpeg, so that tests can decode bytes
 * whose pixels they chose. A PngRecipe carries the header values, the packed rows and an optional
 * palette to encodePng, while encodeJpeg takes its values as arguments. The caller must supply
 * enough bytes for every row, as neither function checks the length.
 */
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace se::test {

// Encodes rows of `channels`-byte (or 2-byte-per-channel for 16-bit) pixels as a PNG in memory.
// For palette images `pixels` holds indexes and `palette`/`trns` the entries.
struct PngRecipe {
    PngRecipe(int w, int h, int type, int depth, std::vector<uint8_t> px, std::vector<png_color> pal = {},
              std::vector<uint8_t> alpha = {})
        : width(w), height(h), colorType(type), bitDepth(depth), pixels(std::move(px)),
          palette(std::move(pal)), trns(std::move(alpha)) {}
    int width, height, colorType, bitDepth;
    std::vector<uint8_t> pixels; // packed rows as libpng expects them
    std::vector<png_color> palette;
    // One alpha byte for each palette entry from the first on; it may be shorter than the palette,
    // and the entries left over are opaque.
    std::vector<uint8_t> trns;
};

inline std::vector<uint8_t> encodePng(const PngRecipe& recipe) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so any failure in the calls below ends
    // in an empty result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t len) {
            auto* buf = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            buf->insert(buf->end(), data, data + len);
        },
        nullptr);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before its transparency, and both before png_write_info writes
    // them out.
    if (!recipe.palette.empty())
        png_set_PLTE(png, info, recipe.palette.data(), int(recipe.palette.size()));
    if (!recipe.trns.empty())
        png_set_tRNS(png, info, recipe.trns.data(), int(recipe.trns.size()), nullptr);
    png_write_info(png, info);
    // The row length follows from the data: 32 bytes of 16-bit RGBA in 2 rows give 16 each. The
    // height must not be 0.
    const size_t rowBytes = recipe.pixels.size() / size_t(recipe.height);
    for (int y = 0; y < recipe.height; ++y)
        png_write_row(png, recipe.pixels.data() + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGB (or greyscale, components = 1) JPEG in memory.
inline std::vector<uint8_t> encodeJpeg(int width, int height, int components,
                                       const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality comes
    // after, or the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated this buffer and leaves freeing it to the caller, after the bytes are
    // copied.
    std::free(buffer);
    return out;
}

} // namespace se::test
