#pragma once

#include "RecordingServer.h"
#include "SceneTest.h"
#include "TapTargets.h"

#include "app/scenes/OfferLayer.h"
#include "app/scenes/StageScene.h"
#include "app/ui/QKPopup.h"
#include "protocol/ServerConfig.h"
#include "se/director/Director.h"
#include "se/image/TextureCache.h"
#include "se/net/HttpClient.h"
#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"

#include <ostream>
#include <string>
#include <vector>

namespace apptest {

// A list category as the tests expect it, written out apart from the app's own table.
struct CategoryCase {
    const char* name;
    se::Scene* (*createScene)();
    int layerTag;
    int listCode, offerCode, itemViewCode, overlayCode;
    int items;
    std::vector<se::Vec2> grid; // item n at grid[n - 1], lower left corner
    std::vector<int> paidTags;  // in the order of typeCodes and lockImages
    std::vector<int> typeCodes;
    std::vector<std::string> lockImages;
    const char* itemViewPattern; // %d: the item number
    se::Vec2 menuButton;         // the centre of the category's button on the main menu
};

// A failing case names its category, not its bytes.
inline void PrintTo(const CategoryCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::vector<se::Vec2> rowsOfThree(float startY, int items) {
    std::vector<se::Vec2> grid;
    for (int n = 1; n <= items; ++n)
        grid.push_back({38.0f + 227.0f * float((n - 1) % 3), startY - 227.0f * float((n - 1) / 3)});
    return grid;
}

inline std::vector<CategoryCase> categoryCases() {
    const std::string blue = "images/stage/list_lock_blue.png", red = "images/stage/list_lock_red.png",
                      yellow = "images/stage/list_lock_yellow.png", pink = "images/stage/list_lock_pink.png";
    return {
        {"category1",
         StageScene1::createScene,
         2001,
         2001,
         2002,
         2003,
         2004,
         12,
         rowsOfThree(865, 12),
         {8, 12},
         {17, 111},
         {blue, blue},
         "images/stage/type1/list_type1_detail_%d.png",
         {24 + 317 / 2.f, 639 + 65}},
        {"category2",
         StageScene2::createScene,
         3001,
         3001,
         3002,
         3003,
         3004,
         12,
         rowsOfThree(865, 12),
         {2, 9, 10},
         {21, 28, 29},
         {red, yellow, red},
         "images/stage/type2/list_type2_detail_%d.png",
         {379 + 317 / 2.f, 639 + 65}},
        {"category4",
         StageScene4::createScene,
         5001,
         5001,
         5002,
         5003,
         5004,
         8,
         {{38, 845}, {265, 845}, {492, 845}, {38, 618}, {492, 618}, {38, 391}, {265, 391}, {492, 391}},
         {1, 6, 8},
         {40, 45, 47},
         {red, blue, pink},
         "images/stage/type4/list_type4_detail_%d.png",
         {379 + 317 / 2.f, 500 + 65}},
    };
}

inline std::string caseName(const ::testing::TestParamInfo<CategoryCase>& info) {
    return info.param.name;
}

// Scene tests of the list categories against a loopback server with a canned reply.
class StageFixture : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(ServerConfig::setBaseUrl(server.baseUrl()));
        se::AudioPlayer::getInstance()->clearRecord();
    }

    void TearDown() override {
        se::HttpClient::destroyInstance();
        SceneTest::TearDown();
        ServerConfig::resetToDefaults();
    }

    void run(se::Scene* scene) {
        se::Director::getInstance().runWithScene(scene);
        step();
    }
    void replace(se::Scene* scene) {
        se::Director::getInstance().replaceScene(scene);
        step();
    }

    StageScene* stage(int layerTag) { return dynamic_cast<StageScene*>(find({layerTag})); }

    void tapNode(const se::Node* node) {
        ASSERT_NE(node, nullptr);
        const se::Vec2 at = centreOf(node);
        tap(at.x, at.y);
    }

    // The overlay's close button, through a touch.
    void closeOverlay(StageScene* s) {
        ASSERT_NE(s->infoMenu, nullptr);
        tapNode(s->infoMenu->getChildren().at(0));
    }

    void tapItem(StageScene* s, int tag) { tapNode(s->listMenu->getChildByTag(tag)); }

    // The offer button is the list menu's last item.
    void tapOfferButton(StageScene* s) { tapNode(s->listMenu->getChildren().back()); }

    // The popup's right ("구매") or left ("취소") button.
    void answerPopup(StageScene* s, bool buy) {
        ASSERT_NE(s->popup, nullptr);
        std::vector<se::MenuItemSprite*> buttons;
        collect(s->popup, buttons);
        ASSERT_EQ(buttons.size(), 2u);
        tapNode(buttons[buy ? 1 : 0]);
    }

    template <typename T> static void collect(se::Node* node, std::vector<T*>& out) {
        for (se::Node* child : node->getChildren()) {
            if (auto* t = dynamic_cast<T*>(child))
                out.push_back(t);
            collect(child, out);
        }
    }

    // Texts of every label under the running scene (toasts included).
    std::vector<std::string> labelTexts() {
        std::vector<se::Label*> labels;
        collect(running(), labels);
        std::vector<std::string> texts;
        for (se::Label* l : labels)
            texts.push_back(l->getString());
        return texts;
    }

    bool showsText(const std::string& text) {
        for (const std::string& t : labelTexts())
            if (t == text)
                return true;
        return false;
    }

    // Steps frames until every reply sent so far has reached the main thread.
    bool deliverReplies() {
        return deliverUntil([] { return se::HttpClient::getInstance()->getInFlightCount() == 0; });
    }

    RecordingServer server;
};

} // namespace apptest
