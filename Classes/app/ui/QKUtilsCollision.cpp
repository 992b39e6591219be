/*
 * Tests two sprites for contact, either by scaled boxes or by pixels. The pixel test first rejects
 * sprites whose bounding boxes do not meet, then draws one sprite into the red channel and the
 * other into the green channel of a window-sized target. It reads back only a region around the
 * overlap, and one pixel with both channels set counts as a hit.
 */
#include "app/ui/QKUtils.h"

#include "se/director/Director.h"
#include "se/scene/RenderTexture.h"
#include "se/scene/Sprite.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct TestBox {
    float left, right, bottom, top;
};

TestBox shrunkBox(const se::Sprite* sprite, float divisor) {
    const se::Rect box = sprite->getBoundingBox();
    // A 100-wide box gives a half-width of 50 with divisor 2 and 25 with divisor 4.
    const float halfW = (box.getMaxX() - box.getMinX()) / divisor;
    const float halfH = (box.getMaxY() - box.getMinY()) / divisor;
    return {box.getMidX() - halfW, box.getMidX() + halfW, box.getMidY() - halfH, box.getMidY() + halfH};
}

// A pixel span [from, from + length) kept inside [0, limit); truncated like the unsigned
// conversion it replaces, so that a box reaching past the target never reads outside it.
void clampSpan(float from, float length, int limit, int& outFrom, int& outLength) {
    const float lo = std::clamp(from, 0.0f, static_cast<float>(limit));
    const float hi = std::clamp(from + length, 0.0f, static_cast<float>(limit));
    outFrom = static_cast<int>(lo);
    // From -5.5 with length 20 and limit 100, the ends clamp to 0 and 14.5, giving from 0 and
    // length 14.
    outLength = std::max(0, static_cast<int>(hi) - outFrom);
}

} // namespace

bool QKUtils::intersectsSprite(const se::Sprite* a, const se::Sprite* b, float divisorA, float divisorB) {
    const TestBox ra = shrunkBox(a, divisorA);
    const TestBox rb = shrunkBox(b, divisorB);
    return !(ra.right < rb.left || rb.right < ra.left || ra.top < rb.bottom || rb.top < ra.bottom);
}

bool QKUtils::areSpritesColliding(se::Sprite* a, se::Sprite* b, bool pixelPerfect) {
    const se::Rect boxA = a->getBoundingBox();
    const se::Rect boxB = b->getBoundingBox();
    if (!boxA.intersectsRect(boxB))
        return false;
    if (!pixelPerfect)
        return true;

    // The region holds the overlap of the two boxes.
    float x, width, y, height;
    // With A at 0 to 10 and B at 6 to 20 this gives 6 to 10. If B starts left of A the region is
    // wider than the overlap, which only costs extra pixels, since a hit needs both sprites in one
    // pixel.
    if (boxA.getMaxX() > boxB.getMinX()) {
        x = boxB.getMinX();
        width = boxA.getMaxX() - boxB.getMinX();
    } else {
        x = boxA.getMinX();
        width = boxB.getMaxX() - boxA.getMinX();
    }
    if (boxA.getMinY() < boxB.getMaxY()) {
        y = boxA.getMinY();
        height = boxB.getMaxY() - boxA.getMinY();
    } else {
        y = boxB.getMinY();
        height = boxA.getMaxY() - boxB.getMinY();
    }

    se::Director& director = se::Director::getInstance();
    const float scale = director.getContentScaleFactor();
    const se::Size win = director.getWinSize();
    // The target covers the world as drawn: the window in pixels.
    const int targetW = static_cast<int>(win.width * scale);
    const int targetH = static_cast<int>(win.height * scale);
    int px, py, pw, ph;
    clampSpan(x * scale, width * scale, targetW, px, pw);
    clampSpan(y * scale, height * scale, targetH, py, ph);
    const uint32_t n = static_cast<uint32_t>(pw) * static_cast<uint32_t>(ph);
    if (n == 0)
        return false;

    se::RenderTexture* target = se::RenderTexture::create(targetW, targetH);
    if (!target)
        return false;
    target->beginWithClear(0, 0, 0, 0);
    // The masks keep a out of green and b out of red, so neither drawing overwrites the other's
    // mark.
    target->setColorMask(true, false, false, true);
    target->visit(a);
    target->setColorMask(false, true, false, true);
    target->visit(b);
    target->setColorMask(true, true, true, true);
    std::vector<uint8_t> pixels(static_cast<size_t>(n) * 4);
    const bool read = target->readPixels(px, py, pw, ph, pixels.data());
    // Ended before the result is tested, so that a failed read closes the target too.
    target->end();
    if (!read)
        return false;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] != 0 && pixels[i + 1] != 0)
            return true;
    }
    return false;
}
