#pragma once

#include "app/scenes/OfferLayerDelegate.h"
#include "se/scene/LayerColor.h"

#include <functional>
#include <string>
#include <vector>

namespace se {
class Menu;
class Ref;
} // namespace se

// The screen where coins are earned: a dimmed layer with a panel holding the offer-wall,
// video and close buttons. An offer press asks the host for that offer 0.1 s later and
// silences all three buttons for 1000 ms of wall-clock time, counted also while the app is
// in the background. It does not swallow touches: the opening scene disables its own list.
class OfferLayer : public se::LayerColor {
public:
    static constexpr long long kReenableMs = 1000;
    // Milliseconds of a clock that keeps counting while the app is in the background.
    using WallClock = std::function<long long()>;
    // nullptr restores the system clock (tests step their own).
    static void setWallClock(WallClock clock);

    static OfferLayer* create();
    // The pictures it is built from, for a screen that opens it to decode ahead.
    static std::vector<std::string> pictures();
    bool init() override;

    void btnCloseCallBack(se::Ref* sender);
    void btnOfferCallBack(se::Ref* sender, int kind);
    void btnActionCallBack(se::Ref* sender, int kind);
    void buttonDisable();
    void buttonEnable();

    const char* getTypeName() const override { return "OfferLayer"; }

    OfferLayerDelegate* delegate = nullptr; // not owned
    se::Menu* menu = nullptr;

private:
    // Checked once per engine frame until the deadline has passed: the first frame after a
    // return from the background applies it. The scheduler drops it with the layer.
    void startReenableTimer();
    long long m_enableAt = 0;
};
