/*
 * Decodes PNG bytes from memory into RGBA rows and writes RGBA pixels to a PNG file through
 * libpng. libpng reports errors by a long jump, so readPng() and writePng() hold the setjmp while
 * their callers own the buffers and structures, whose destructors then still run. Saving goes to a
 * partial file that is renamed over the target when complete. The partial name carries the
 * writer's process id, by which removeLeftoverPartialFiles() later tells other processes' files
 * from its own.
 */
#include "image/Image.h"
#include "image/ImageCodecs.h"

#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace se::detail {

namespace {

// The read position in the caller's bytes; offset never passes size, which keeps size - offset
// from wrapping.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding to offset, which could overflow: with size 100
    // and offset 90, a request for 12 exceeds the 10 left and fails.
    if (length > reader->size - reader->offset)
        png_error(png, "truncated data");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

// libpng requires that an error handler does not return; this jumps back to the setjmp in
// readPng() or writePng(), which then returns false.
[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
// Given to libpng so that its default handler does not print warnings to stderr.
void onWarning(png_structp, png_const_charp) {}

// Everything that may longjmp lives here, with only plain locals; the caller owns the buffers.
bool readPng(png_structp png, png_infop info, MemoryReader* reader, size_t maxPixels, int& width, int& height,
             std::vector<uint8_t>& rgba, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, reader, readFromMemory);
    // Makes png_read_info() itself fail on a header with a side above the limit.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    // Tested on the header alone, before any memory for pixels is taken.
    if (size_t(png_get_image_width(png, info)) * png_get_image_height(png, info) > maxPixels)
        return false;
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    // From here to the filler, each step brings one kind of source closer to 8-bit RGBA. A 2-bit
    // grey picture without tRNS is widened to 8 bits, spread to three channels and given an alpha
    // of 0xff.
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow all the transformations: the size and row bytes read below then describe the
    // converted rows, not those in the file.
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The row length check proves that the conversion gave four bytes a pixel. At 100 x 50 a row
    // must be 400 bytes, matching the 20000 allocated below; longer rows would be written past the
    // buffer.
    if (w == 0 || h == 0 || size_t(w) * h > kMaxImagePixels || png_get_rowbytes(png, info) != size_t(w) * 4)
        return false;
    rgba.resize(size_t(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = rgba.data() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so data cut off after the last row is refused as well.
    png_read_end(png, nullptr);
    width = int(w);
    height = int(h);
    return true;
}

bool writePng(png_structp png, png_infop info, std::FILE* file, const uint8_t* rgba, int width, int height,
              std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Files written here are the app's own copies of pictures it has just decoded: written fast (one
    // filter for every row, light compression) rather than small; about 3 times faster than libpng's
    // defaults for a few more bytes.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    rows.resize(size_t(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rgba + size_t(y) * size_t(width) * 4);
    // Only reads the rows, which is why the const_cast above does not break the caller's const.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

// libpng's structures, destroyed on every way out (a failed allocation throws past them).
struct ReadStruct {
    png_structp png;
    png_infop info;
    // When the info structure could not be created, a null pointer is passed in its place and
    // libpng frees just the first one.
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};
struct WriteStruct {
    png_structp png;
    png_infop info;
    ~WriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// The file a save writes before its rename: closed and removed on every way out but the rename.
struct PartialFile {
    std::string path;
    std::FILE* file = nullptr;
    bool renamed = false;
    ~PartialFile() {
        if (file)
            std::fclose(file);
        if (!renamed)
            std::remove(path.c_str());
    }
};

} // namespace

bool looksLikePng(const uint8_t* data, size_t size) {
    return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

// The pixels are decoded into locals and handed over at the end, so on failure the caller's width,
// height and rgba keep their values.
bool decodePng(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
               size_t maxPixels) {
    if (!data || !looksLikePng(data, size))
        return false;
    ReadStruct read{png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning), nullptr};
    if (!read.png)
        return false;
    read.info = png_create_info_struct(read.png);
    if (!read.info)
        return false;
    MemoryReader reader{data, size, 0};
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    int w = 0, h = 0;
    if (!readPng(read.png, read.info, &reader, maxPixels, w, h, pixels, rows))
        return false;
    width = w;
    height = h;
    rgba = std::move(pixels);
    return true;
}

bool encodePngFile(const std::string& path, const uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0)
        return false;
    // Written beside the target and renamed over it, so a reader never sees half a file.
    static std::atomic<unsigned> counter{0};
    // The process id keeps two processes apart and the atomic counter two threads, so concurrent
    // saves to one path do not share a partial file.
    PartialFile part{Image::partialFileName(path, long(::getpid()), ++counter)};
    part.file = std::fopen(part.path.c_str(), "wb");
    if (!part.file)
        return false;
    std::vector<png_bytep> rows;
    bool ok = false;
    {
        // The inner block destroys libpng's structures before the file they write to is closed.
        WriteStruct write{png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning),
                          nullptr};
        write.info = write.png ? png_create_info_struct(write.png) : nullptr;
        ok = write.info && writePng(write.png, write.info, part.file, rgba, width, height, rows);
    }
    // Closing flushes the last buffered bytes; if that fails the file is incomplete and must not
    // replace the target.
    const bool closed = std::fclose(part.file) == 0;
    // Keeps ~PartialFile() from closing the file a second time.
    part.file = nullptr;
    if (!ok || !closed || std::rename(part.path.c_str(), path.c_str()) != 0)
        return false;
    part.renamed = true;
    return true;
}

} // namespace se::detail

namespace se {

namespace {

// Used both to build and to recognise names; after a change, partial files already on disk under
// the old mark are no longer found.
constexpr const char* kPartialMark = ".part";

// The writer's process id of a partial file name, or -1 when the name has not that form.
long partialFileWriter(const std::string& name) {
    // The last mark counts, since the target's own name may contain one. In "cover.png.part1234-7"
    // the mark is at 9, the id starts at 14 and the dash is at 18, giving 1234.
    const size_t mark = name.rfind(kPartialMark);
    if (mark == std::string::npos)
        return -1;
    const size_t pidAt = mark + std::strlen(kPartialMark);
    const size_t dash = name.find('-', pidAt);
    auto digitsOnly = [&](size_t from, size_t to) {
        // Refuses an empty number, and one of more than 18 digits: 18 always fit a 64-bit long, so
        // std::stol() does not throw there.
        if (from >= to || to - from > 18)
            return false;
        for (size_t i = from; i < to; ++i)
            if (name[i] < '0' || name[i] > '9')
                return false;
        return true;
    };
    if (dash == std::string::npos || !digitsOnly(pidAt, dash) || !digitsOnly(dash + 1, name.size()))
        return -1;
    return std::stol(name.substr(pidAt, dash - pidAt));
}

} // namespace

std::string Image::partialFileName(const std::string& path, long pid, unsigned n) {
    return path + kPartialMark + std::to_string(pid) + "-" + std::to_string(n);
}

bool Image::isPartialFileName(const std::string& name) {
    return partialFileWriter(name) >= 0;
}

size_t Image::removeLeftoverPartialFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    const long self = long(::getpid());
    size_t removed = 0;
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop without throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long writer = partialFileWriter(it->path().filename().string());
        // A separate error code, so that one file that cannot be removed goes uncounted without
        // ending the walk.
        std::error_code gone;
        // This process's own files are passed over because another thread may still be writing
        // them.
        if (writer >= 0 && writer != self && fs::remove(it->path(), gone))
            ++removed;
    }
    return removed;
}

} // namespace se
