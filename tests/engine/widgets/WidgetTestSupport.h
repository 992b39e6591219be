#pragma once

#include "se/image/Image.h"
#include "se/widgets/Widget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace se::test {

inline const char* eventName(Widget::TouchEventType t) {
    switch (t) {
    case Widget::TouchEventType::BEGAN:
        return "BEGAN";
    case Widget::TouchEventType::MOVED:
        return "MOVED";
    case Widget::TouchEventType::ENDED:
        return "ENDED";
    case Widget::TouchEventType::CANCELED:
        return "CANCELED";
    }
    return "?";
}

// Names of the touch events a widget reported, in order.
struct TouchLog {
    std::vector<std::string> events;
    void attach(Widget* w) {
        w->addTouchEventListener(
            [this](Ref*, Widget::TouchEventType t) { events.emplace_back(eventName(t)); });
    }
};

// A w x h PNG of one colour in a folder of this process (tests run in parallel processes);
// returns its absolute path.
inline std::string writePng(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const std::filesystem::path dir =
        std::filesystem::path(SE_BINARY_DIR) / ("widget-test-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    Image image;
    EXPECT_TRUE(image.initWithRawData(pixels.data(), w, h));
    const std::string path = (dir / name).string();
    EXPECT_TRUE(image.saveToFile(path));
    return path;
}

} // namespace se::test
