#pragma once

#include "app/shell/QKMainLayer.h"

#include <string>
#include <vector>

namespace se {
class Menu;
class Ref;
class Scene;
} // namespace se

// Content category 3: one information picture on the background and a close button that
// returns to a new main menu. No items, purchases, balance or host calls.
class StageScene3 final : public QKMainLayer {
public:
    static constexpr int kLayerTag = 4001;

    static se::Scene* createScene();
    static StageScene3* create();
    // The local pictures its build draws on, to decode ahead (se::preloadPictures).
    static std::vector<std::string> pictures();

    StageScene3();
    bool init() override;
    void btnCallBack(se::Ref* sender);

    const char* getTypeName() const override { return "StageScene3"; }

    se::Menu* menu = nullptr;
};
