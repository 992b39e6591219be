/*
 * Checks how the sprite and button widgets get from a URL to a file in the writable folder and on
 * to a scaled picture, and what they show when the reply fails, comes too late or the URL is
 * refused. A typical test serves a body, creates a widget, adds it to the scene and steps frames
 * until no reply is awaited. Holding a name on the server before creating the widget keeps the
 * reply back, so the loading state can be examined without a race.
 */
#include "ImageWidgetFixture.h"

#include "app/net/CreditOutbox.h"
#include "app/ui/QKButtonImageDown.h"
#include "app/ui/QKSpriteImageDown.h"
#include "se/base/AutoreleasePool.h"
#include "se/director/Director.h"
#include "se/files/FileUtils.h"
#include "se/image/Texture.h"
#include "se/image/TextureCache.h"
#include "se/input/EventDispatcher.h"
#include "se/net/HttpClient.h"
#include "se/scene/Scene.h"
#include "se/widgets/Menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sorvane::test::ImageServer;
using sorvane::test::ImageWidgetTest;
using sorvane::test::pngBytes;
using sorvane::test::showsFailed;
using sorvane::test::stepUntil;
using sorvane::test::stepUntilRepliesDelivered;
using Touch = se::Widget::TouchEventType;

// Keeps the touch types in the order they arrive. It lives on the test's stack while the button
// stays in the scene, so no touch may be dispatched after the test body ends.
struct TouchRecorder final : QKButtonImageDownDelegate {
    std::vector<Touch> events;
    void onQKButtonImageDownTouchEvent(se::Ref*, Touch type) override { events.push_back(type); }
};

TEST_F(ImageWidgetTest, SpriteShowsItsImageFromTheFileNamedAfterTheUrlScaledToTheSizeAskedFor) {
    struct Case {
        float width, height, scaleX, scaleY;
    };
    server.serve("app1.png", pngBytes(192, 144));
    // The scale on each axis is the size asked for divided by the picture's pixels: 96 / 192 = 0.5
    // across and 96 / 144 = 0.667 down. A size of 0 leaves that axis at scale 1.
    for (const Case& c : {Case{96, 96, 0.5f, 96.f / 144}, Case{0, 96, 1, 96.f / 144}, Case{96, 0, 0.5f, 1}}) {
        // Deletes the file of the round before, so that finding it below proves this round wrote
        // it. In the first round there is nothing to delete, which is no error.
        fs::remove(writable / "app1.png");
        server.hold("app1.png"); // the reply waits until the turning spinner has been seen
        QKSpriteImageDown* icon =
            QKSpriteImageDown::create(server.url("app1.png").c_str(), c.width, c.height);
        ASSERT_NE(icon, nullptr);
        scene->addChild(icon);
        // The widget takes the size asked for before any picture is there, and the spinner sits at
        // half of it: (48, 48) in the first round, (0, 48) in the second.
        EXPECT_EQ(icon->getContentSize(), se::Size(c.width, c.height));
        EXPECT_TRUE(icon->getProgressSprite()->isVisible());
        EXPECT_EQ(icon->getProgressSprite()->getPosition(), se::Vec2(c.width / 2, c.height / 2));
        EXPECT_FALSE(icon->getRefreshMenu()->isVisible());
        EXPECT_TRUE(icon->isAwaitingReply());
        step(3);
        EXPECT_NE(icon->getProgressSprite()->getRotation(), 0) << "the spinner turns while loading";
        server.release("app1.png");

        // The checks below follow without another frame, so the widget may stop awaiting only once
        // the file is saved and the texture is in place.
        ASSERT_TRUE(stepUntil([&] { return !icon->isAwaitingReply(); }));
        const std::string path = (writable / "app1.png").string();
        EXPECT_TRUE(fs::exists(path));
        ASSERT_NE(icon->getTexture(), nullptr);
        EXPECT_EQ(icon->getFileName(), path);
        EXPECT_EQ(icon->getTexture()->getPixelsWide(), 192);
        EXPECT_FLOAT_EQ(icon->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(icon->getScaleY(), c.scaleY);
        EXPECT_FALSE(icon->getProgressSprite()->isVisible());
        // The rotation seen above must be undone as well, not merely hidden.
        EXPECT_EQ(icon->getProgressSprite()->getRotation(), 0);
        EXPECT_FALSE(icon->getRefreshMenu()->isVisible());
        icon->removeFromParent();
    }
    // All three rounds saved under one name: the size asked for plays no part in it.
    EXPECT_EQ(filesWritten(), std::set<std::string>{"app1.png"});
}

TEST_F(ImageWidgetTest, ButtonReportsTouchesOnlyOnceItsImageShows) {
    server.serve("notice1.png", pngBytes(360, 600));
    server.hold("notice1.png");
    QKButtonImageDown* button =
        QKButtonImageDown::create(server.url("notice1.png").c_str(), 720, 1200, 720, 1200, true);
    ASSERT_NE(button, nullptr);
    TouchRecorder recorder;
    button->delegate = &recorder;
    button->setPosition(360, 640);
    scene->addChild(button);
    EXPECT_EQ(button->getContentSize(), se::Size(720, 1200));
    // Makes sure the request has reached the server, so the tap below falls in the middle of the
    // download.
    ASSERT_TRUE(server.waitForRequests("notice1.png", 1));
    tapAt({360, 640});
    EXPECT_TRUE(recorder.events.empty());

    server.release("notice1.png");
    ASSERT_TRUE(stepUntil([&] { return !button->isAwaitingReply(); }));
    const std::string path = (writable / "notice1.png").string();
    EXPECT_EQ(button->getNormalFile(), path);
    EXPECT_EQ(button->getPressedFile(), path);
    EXPECT_EQ(button->getDisabledFile(), path);
    // 720 / 360 and 1200 / 600 both give 2.
    EXPECT_FLOAT_EQ(button->getScaleX(), 2);
    EXPECT_FLOAT_EQ(button->getScaleY(), 2);
    tapAt({360, 640});
    // The list is compared whole, so the tap made during the download must neither be reported at
    // the time nor be replayed later.
    EXPECT_EQ(recorder.events, (std::vector<Touch>{Touch::BEGAN, Touch::ENDED}));

    // Without the pressed flag the pressed state has no image of its own.
    QKButtonImageDown* plain =
        QKButtonImageDown::create(server.url("notice1.png").c_str(), 720, 1200, 0, 0, false);
    scene->addChild(plain);
    ASSERT_TRUE(stepUntil([&] { return !plain->isAwaitingReply(); }));
    EXPECT_EQ(plain->getNormalFile(), path);
    EXPECT_EQ(plain->getPressedFile(), "");
    // With 0, 0 as the second pair of sizes the scale stays 1, although the first pair asks for
    // 720 x 1200 of a 360 x 600 picture. The first pair alone therefore does not scale the button.
    EXPECT_FLOAT_EQ(plain->getScaleX(), 1);
}

TEST_F(ImageWidgetTest, FailureShowsRefreshWhichDownloadsAgain) {
    // The sprite turns its spinner again for the retry; the button keeps it hidden.
    QKSpriteImageDown* icon = QKSpriteImageDown::create(server.url("late.png").c_str(), 96, 96);
    QKButtonImageDown* button =
        QKButtonImageDown::create(server.url("late.png").c_str(), 200, 200, 200, 200, true);
    // The two widgets stand apart so that each refresh tap lands on its own menu.
    icon->setPosition(100, 100);
    button->setPosition(400, 400);
    scene->addChild(icon);
    scene->addChild(button);
    // Nothing has been served under this name yet, so both first requests fail.
    ASSERT_TRUE(stepUntil([&] { return !icon->isAwaitingReply() && !button->isAwaitingReply(); }));
    EXPECT_TRUE(showsFailed(icon));
    EXPECT_TRUE(showsFailed(button));
    EXPECT_TRUE(filesWritten().empty());

    server.serve("late.png", pngBytes(48, 48));
    server.hold("late.png"); // seen downloading before the reply comes
    tapRefresh(icon, icon->getRefreshMenu());
    tapRefresh(button, button->getRefreshMenu());
    // The replies are held, so these checks see the retry under way. For the button, whose spinner
    // stays hidden, the awaited reply and the vanished refresh menu are the signs of it.
    EXPECT_TRUE(icon->isAwaitingReply());
    EXPECT_TRUE(button->isAwaitingReply());
    EXPECT_FALSE(icon->getRefreshMenu()->isVisible());
    EXPECT_FALSE(button->getRefreshMenu()->isVisible());
    EXPECT_TRUE(icon->getProgressSprite()->isVisible());
    EXPECT_FALSE(button->getProgressSprite()->isVisible());
    EXPECT_GT(icon->getProgressSprite()->getNumberOfRunningActions(), 0u);
    server.release("late.png");

    ASSERT_TRUE(stepUntil([&] { return !icon->isAwaitingReply() && !button->isAwaitingReply(); }));
    // Two widgets with one failed and one repeated request each make 4. A higher count would mean
    // that a widget retried by itself or that one tap started two downloads.
    EXPECT_EQ(server.requests("late.png"), 4);
    // 96 / 48 = 2.
    EXPECT_FLOAT_EQ(icon->getScaleX(), 2);
    EXPECT_EQ(button->getNormalFile(), (writable / "late.png").string());
    EXPECT_FALSE(icon->getRefreshMenu()->isVisible());
    EXPECT_FALSE(button->getRefreshMenu()->isVisible());
}

TEST_F(ImageWidgetTest, ReplyAfterStopResponseCallBackRunsNothing) {
    server.serve("held.png", pngBytes(96, 96));
    server.hold("held.png");
    QKSpriteImageDown* kept = QKSpriteImageDown::create(server.url("held.png").c_str(), 96, 96);
    scene->addChild(kept);
    // Cut, then released before its reply comes: the reply must find nothing to call.
    QKButtonImageDown* gone = QKButtonImageDown::create(server.url("held.png").c_str(), 96, 96, 96, 96, true);
    TouchRecorder recorder;
    gone->delegate = &recorder;
    scene->addChild(gone);
    QKSpriteImageDown* dropped = QKSpriteImageDown::create(server.url("held.png").c_str(), 96, 96);
    scene->addChild(dropped);
    // All three requests must be at the server before the cuts, otherwise the test would not cover
    // replies that are already on their way.
    ASSERT_TRUE(server.waitForRequests("held.png", 3));

    kept->stopResponseCallBack();
    // The second call finds the widget already cut and must change nothing.
    kept->stopResponseCallBack();
    gone->stopResponseCallBack();
    gone->removeFromParent();
    dropped->removeFromParent(); // released without a cut: the widget detaches itself
    step();
    server.release("held.png");
    // The removed widgets can no longer be asked whether they await a reply, so the wait is for
    // the deliveries themselves.
    ASSERT_TRUE(stepUntilRepliesDelivered());
    // Extra frames give anything a reply might have set off the chance to show up before the
    // checks.
    step(2);

    // This covers the kept widget too: although it is still in the scene, its reply may not save a
    // file once it is cut.
    EXPECT_TRUE(filesWritten().empty());
    EXPECT_EQ(kept->getTexture(), nullptr);
    // A cut does not count as a failure: the kept widget stays in its loading look, spinner
    // turning, with no reply left to end it.
    EXPECT_TRUE(kept->getProgressSprite()->isVisible());
    EXPECT_GT(kept->getProgressSprite()->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(kept->isAwaitingReply());
    EXPECT_TRUE(recorder.events.empty());
}

// The name becomes the test's suffix and its printed form, since the last part may hold characters
// that suit neither.
struct UnsafeUrlCase {
    const char* name;
    std::string lastPart; // appended to the server's files/ URL
};

// GoogleTest finds this through the parameter's namespace and prints the short name in place of
// the struct's raw bytes.
void PrintTo(const UnsafeUrlCase& c, std::ostream* os) {
    *os << c.name;
}

class UnsafeUrlTest : public ImageWidgetTest, public ::testing::WithParamInterface<UnsafeUrlCase> {};

// None of these is asked for or written anywhere: the widget shows its failed state at once.
TEST_P(UnsafeUrlTest, IsNeverDownloadedOrWritten) {
    const std::string url = server.url("") + GetParam().lastPart;
    // Taken before the widgets exist, so any file that one of them puts outside the writable
    // folder shows up as a difference.
    const std::set<std::string> besideBefore = filesBesideWritable();
    QKSpriteImageDown* icon = QKSpriteImageDown::create(url.c_str(), 96, 96);
    QKButtonImageDown* button = QKButtonImageDown::create(url.c_str(), 96, 96, 96, 96, true);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(button, nullptr);
    scene->addChild(icon);
    scene->addChild(button);
    // No frame has been stepped since creation, so the refusal must happen inside create() and not
    // in a later reply.
    EXPECT_TRUE(showsFailed(icon));
    EXPECT_TRUE(showsFailed(button));
    EXPECT_EQ(se::HttpClient::getInstance()->getInFlightCount(), 0u);
    // Only the overlong case gets in here: its last part alone has 124 characters, and the
    // server's prefix takes it past 127.
    if (url.size() > 127) {
        EXPECT_STREQ(icon->getUrl(), "") << "a URL that does not fit is not kept in part";
    }
    tapRefresh(icon, icon->getRefreshMenu());
    EXPECT_TRUE(showsFailed(icon));
    EXPECT_TRUE(filesWritten().empty());
    EXPECT_EQ(filesBesideWritable(), besideBefore);
}

// The refused names below are the outbox's own.
static_assert(std::string_view(CreditOutbox::kFileName) == "OfferCredits.sqlite");

// GoogleTest builds the test names from the case names, so these must be unique and made of
// letters, digits and underscores. The raw_delete text is split into two literals because a hex
// escape takes in every hex digit after it: written in one piece, the b of b.png would become part
// of the escape.
INSTANTIATE_TEST_SUITE_P(
    LastSegments, UnsafeUrlTest,
    ::testing::Values(UnsafeUrlCase{"empty", ""}, UnsafeUrlCase{"dot", "."}, UnsafeUrlCase{"dot_dot", ".."},
                      UnsafeUrlCase{"raw_tab", "a\tb.png"},
                      UnsafeUrlCase{"raw_delete", "a\x7f"
                                                  "b.png"},
                      UnsafeUrlCase{"longer_than_the_url_buffer", std::string(120, 'x') + ".png"},
                      // The app's own files beside the pictures: its stores and their companions.
                      UnsafeUrlCase{"user_defaults", "UserDefault.sqlite"},
                      UnsafeUrlCase{"user_defaults_wal", "UserDefault.sqlite-wal"},
                      UnsafeUrlCase{"user_defaults_shm", "UserDefault.sqlite-shm"},
                      UnsafeUrlCase{"user_defaults_journal", "UserDefault.sqlite-journal"},
                      UnsafeUrlCase{"user_defaults_other_case", "userdefault.SQLITE"},
                      UnsafeUrlCase{"credit_outbox", "OfferCredits.sqlite"},
                      UnsafeUrlCase{"credit_outbox_wal", "OfferCredits.sqlite-wal"},
                      UnsafeUrlCase{"credit_outbox_shm", "OfferCredits.sqlite-shm"},
                      UnsafeUrlCase{"credit_outbox_journal", "OfferCredits.sqlite-journal"},
                      // Another write's unfinished file.
                      UnsafeUrlCase{"partial_write", "icon1.png.part4242-1"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The upper edge of what is kept; the refused cases above cover a URL that goes past it.
TEST_F(ImageWidgetTest, UrlOfExactly127BytesIsKeptWhole) {
    const std::string prefix = server.url("");
    // Fills the name up to the limit: a prefix of 28 characters leaves 127 - 28 - 4 = 95 letters
    // before the .png. The prefix may have at most 123 characters, or the unsigned subtraction
    // wraps round.
    const std::string name = std::string(127 - prefix.size() - 4, 'n') + ".png";
    const std::string url = prefix + name;
    ASSERT_EQ(url.size(), 127u);
    server.serve(name, pngBytes(8, 8));
    QKSpriteImageDown* icon = QKSpriteImageDown::create(url.c_str(), 96, 96);
    scene->addChild(icon);
    EXPECT_EQ(std::string(icon->getUrl()), url);
    ASSERT_TRUE(stepUntil([&] { return !icon->isAwaitingReply(); }));
    // The long name must reach the disk uncut as well.
    EXPECT_EQ(filesWritten(), std::set<std::string>{name});
}

// The file is named after the URL's last segment as it stands, escapes and all (the server
// decodes the path it is asked for); an escaped slash or dot is no way out of the folder.
TEST_F(ImageWidgetTest, FileIsNamedAfterTheRawLastSegment) {
    // Each row pairs the segment as written in the URL with the name it decodes to. The row with
    // %00 passes its length, 7, because a string built from the bare literal would end at the null
    // character.
    const struct {
        const char* segment;
        std::string served; // the decoded name the server is asked for
    } cases[] = {
        {"a%20b.png", "a b.png"},
        {"%EC%95%84%EC%9D%B4%EC%BD%98.png", "아이콘.png"},
        {"..%2Fescape.png", "../escape.png"},
        {"a%00b.png", std::string("a\0b.png", 7)},
        {"%2e%2E", ".."},
    };
    std::set<std::string> expected;
    std::vector<QKSpriteImageDown*> icons;
    for (const auto& c : cases) {
        server.serve(c.served, pngBytes(8, 8));
        icons.push_back(QKSpriteImageDown::create(server.url(c.segment).c_str(), 8, 8));
        scene->addChild(icons.back());
        // The raw segment is expected on disk, not the decoded name under which the server holds
        // the body.
        expected.insert(c.segment);
    }
    // If a segment were decoded before being used as a file name, ..%2Fescape.png would become
    // ../escape.png and land beside the writable folder; comparing with this listing would reveal
    // it.
    const std::set<std::string> besideBefore = filesBesideWritable();
    ASSERT_TRUE(stepUntilRepliesDelivered());
    for (size_t i = 0; i < icons.size(); ++i)
        EXPECT_NE(icons[i]->getTexture(), nullptr) << cases[i].segment;
    EXPECT_EQ(filesWritten(), expected);
    EXPECT_EQ(filesBesideWritable(), besideBefore);
}

TEST_F(ImageWidgetTest, BodiesThatAreNoUsablePictureGiveTheFailedState) {
    // The server does deliver these bodies, so the widgets must refuse them by their content and
    // not by a failed request. The cut one starts like a real PNG and stops halfway. The huge one
    // has 16,781,312 pixels, one column of 4096 more than a 4096 x 4096 square.
    const std::string png = pngBytes(64, 64);
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"html.png", "<html>not found</html>"},
        {"cut.png", png.substr(0, png.size() / 2)},
        {"empty.png", ""},
        // 4097 x 4096: just past the widgets' pixel limit, refused from its header.
        {"huge.png", sorvane::test::bigPngBytes(4097, 4096)},
    };
    std::vector<QKSpriteImageDown*> icons;
    for (const auto& [name, body] : bodies) {
        server.serve(name, body);
        icons.push_back(QKSpriteImageDown::create(server.url(name).c_str(), 96, 96));
        scene->addChild(icons.back());
    }
    ASSERT_TRUE(stepUntilRepliesDelivered());
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_TRUE(showsFailed(icons[i])) << bodies[i].first;
        EXPECT_EQ(icons[i]->getTexture(), nullptr) << bodies[i].first;
    }
    // A refused body must leave no file behind, or a later load could pick it up as a picture.
    EXPECT_TRUE(filesWritten().empty());
}

// Four downloads of one URL end in the same target file, so each widget must get a complete
// picture whatever the order in which the replies are handled.
TEST_F(ImageWidgetTest, WidgetsSharingOneUrlEachLoadAWholeFile) {
    server.serve("shared.png", pngBytes(100, 50, 10, 200, 30));
    std::vector<QKSpriteImageDown*> icons;
    for (int i = 0; i < 4; ++i) {
        icons.push_back(QKSpriteImageDown::create(server.url("shared.png").c_str(), 50, 50));
        scene->addChild(icons.back());
    }
    ASSERT_TRUE(stepUntilRepliesDelivered());
    for (QKSpriteImageDown* icon : icons) {
        ASSERT_NE(icon->getTexture(), nullptr);
        EXPECT_EQ(icon->getTexture()->getPixelsWide(), 100);
        // 50 / 100 = 0.5; the height already fits, 50 / 50 = 1.
        EXPECT_FLOAT_EQ(icon->getScaleX(), 0.5f);
    }
    // Written beside the target and renamed: nothing half-written is left over.
    EXPECT_EQ(filesWritten(), std::set<std::string>{"shared.png"});
    // Reads the file itself and not a cached texture, so damage on disk could not hide behind a
    // picture loaded earlier.
    se::Image reread;
    EXPECT_TRUE(reread.initWithImageFile((writable / "shared.png").string()));
    EXPECT_EQ(reread.getWidth(), 100);
}

} // namespace
