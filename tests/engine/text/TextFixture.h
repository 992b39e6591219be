#pragma once

#include "RecordingQueue.h"

#include "se/base/AutoreleasePool.h"
#include "se/base/Types.h"
#include "se/scene/Label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace se::test {

// Labels made in a test die with the pool at its end.
class LabelTest : public ::testing::Test {
protected:
    void TearDown() override { AutoreleasePool::current().drain(); }

    // Label with its bottom-left corner at the world origin, so quads read in node coordinates.
    static Label* makeLabel(const std::string& text, float size, Size box = {0, 0},
                            TextHAlignment h = TextHAlignment::Left, TextVAlignment v = TextVAlignment::Top) {
        Label* label = Label::createWithSystemFont(text, "", size, box, h, v);
        label->setAnchorPoint({0, 0});
        return label;
    }

    static RecordingQueue drawn(Label* label, uint8_t parentOpacity = 255) {
        RecordingQueue queue;
        label->visit(queue, AffineTransform::identity(), parentOpacity);
        return queue;
    }

    // Bounds of every quad drawn (0 x 0 at the origin when nothing was).
    static Rect inkBounds(const RecordingQueue& queue) {
        if (queue.drawn.empty())
            return {};
        Rect r = quadBounds(queue.drawn.front().quad);
        float minX = r.getMinX(), minY = r.getMinY(), maxX = r.getMaxX(), maxY = r.getMaxY();
        for (const auto& d : queue.drawn) {
            const Rect b = quadBounds(d.quad);
            minX = std::min(minX, b.getMinX());
            minY = std::min(minY, b.getMinY());
            maxX = std::max(maxX, b.getMaxX());
            maxY = std::max(maxY, b.getMaxY());
        }
        return {minX, minY, maxX - minX, maxY - minY};
    }
};

// A message of the length the popups show, with spaces between its words.
inline const std::string kLongMessage = "보유하신 코인이 부족합니다. 무료 충전소에서 코인을 충전하신 후 다시 "
                                        "시도해 주세요. 충전된 코인은 바로 사용할 수 있습니다.";

} // namespace se::test
