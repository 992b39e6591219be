// Any bytes as a downloaded picture, through the decoding the image widgets use: no crash, no
// leak, and a picture that decodes is no larger than the widgets accept.

#include "app/ui/QKImageDownload.h"
#include "se/image/Image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    se::Image image;
    if (!image.initWithImageData(data, size, QKImageDownload::kMaxPixels))
        return 0;
    const size_t pixels = static_cast<size_t>(image.getWidth()) * static_cast<size_t>(image.getHeight());
    if (image.getWidth() <= 0 || image.getHeight() <= 0 || pixels > QKImageDownload::kMaxPixels ||
        image.getDataSize() != pixels * 4) {
        std::fprintf(stderr, "image decoding broke: %dx%d accepted\n", image.getWidth(), image.getHeight());
        std::abort();
    }
    // Every byte of the decoded picture is read, as the texture upload would: memory the decoder
    // left unwritten or short shows up under the sanitizer.
    unsigned sum = 0;
    for (size_t i = 0; i < image.getDataSize(); ++i)
        sum += image.getData()[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
