/*
 * Drives the app through its opening screens inside the bench process and hands each one to the
 * caller's callback. runAppScreens makes a Session on the stack; its run() writes a widened
 * catalogue to a temporary folder, serves it from a local server and points the app's process-wide
 * services at both. From there it presses the app's own button callbacks and steps the director by
 * hand, so a screen changes only when a frame is run. The first step that finds the wrong screen
 * sets the error and ends the run, and the destructor puts the shared services back however far it
 * got.
 */
#include "AppScreens.h"

#include "MainThreadPump.h"
#include "RecordingHost.h"
#include "ReferenceServer.h"
#include "TempDir.h"

#include "base/AutoreleasePool.h"
#include "base/Engine.h"
#include "director/Director.h"
#include "files/FileUtils.h"
#include "image/TextureCache.h"
#include "net/HttpClient.h"
#include "net/ServerConfig.h"
#include "net/Stores.h"
#include "render/GLView.h"
#include "scene/ProgressTimer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scenes/IntroScene.h"
#include "scenes/MainScene.h"
#include "scenes/StageScene.h"
#include "scenes/Start.h"
#include "shell/QKEnvironment.h"
#include "storage/UserDefaults.h"
#include "ui/QKButtonImageDown.h"
#include "ui/QKSpriteImageDown.h"
#include "widgets/Menu.h"

#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace se::bench {
namespace {

namespace fs = std::filesystem;

// The seed catalogue with its apps repeated up to `apps`, each under a package and icon file of
// its own (icon7.png on are copies of the seed's six icons); the pictures beside it, where the
// server looks for them.
bool writeSeed(const fs::path& dir, int apps, std::string& error) {
    const fs::path seedDir = SORVANE_SEED_DIR;
    Json::Value root;
    std::ifstream in(seedDir / "seed.json");
    if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &error))
        return false;
    // A copy, because root["apps"] is replaced below. It must not be empty: its size is the
    // divisor that picks the app to repeat.
    const Json::Value seedApps = root["apps"];
    if (!seedApps.isArray() || seedApps.empty()) {
        error = "the seed has no apps";
        return false;
    }
    std::error_code ec;
    fs::create_directories(dir / "images", ec);
    for (const auto& entry : fs::directory_iterator(seedDir / "images", ec))
        fs::copy_file(entry.path(), dir / "images" / entry.path().filename(), ec);
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < apps; ++i) {
        // With 6 seed apps, i = 7 takes seed app 1, adds ".no8" to its package and copies its icon
        // to icon8.png. The first 6 are not copied, so the seed's pictures must already be named
        // icon1.png to icon6.png in the order of its apps.
        const Json::ArrayIndex from = Json::ArrayIndex(i) % seedApps.size();
        Json::Value app = seedApps[from];
        const std::string icon = "icon" + std::to_string(i + 1) + ".png";
        if (Json::ArrayIndex(i) >= seedApps.size()) {
            app["PackageName"] = app["PackageName"].asString() + ".no" + std::to_string(i + 1);
            fs::copy_file(dir / "images" / app["AppIconUrl"].asString(), dir / "images" / icon,
                          fs::copy_options::overwrite_existing, ec);
        }
        // Set only after the copy above, which still needs the seed app's own icon name as its
        // source.
        app["AppIconUrl"] = icon;
        list.append(app);
    }
    if (ec) {
        error = "copying the seed's pictures: " + ec.message();
        return false;
    }
    root["apps"] = list;
    root.removeMember("AppsNum");
    std::ofstream(dir / "seed.json") << root;
    return true;
}

// Every remote picture under `node`: 1 while one is still on its way, -1 when one failed.
template <typename Widget> int pictureState(Widget* widget) {
    // Failure is tested first, so it wins over a progress sprite that is still visible.
    if (widget->getRefreshMenu()->isVisible())
        return -1;
    return widget->isAwaitingReply() || widget->getProgressSprite()->isVisible() ? 1 : 0;
}

// Depth first over the tree, starting with the node itself; a node that is neither kind of widget
// counts as 0. Child states 0, 1, 0 give 1, while a single -1 overrides the rest and ends the
// search. `node` must not be null.
int picturesState(Node* node) {
    int state = 0;
    if (auto* sprite = dynamic_cast<QKSpriteImageDown*>(node))
        state = pictureState(sprite);
    else if (auto* button = dynamic_cast<QKButtonImageDown*>(node))
        state = pictureState(button);
    for (Node* child : node->getChildren()) {
        if (state < 0)
            break;
        const int s = picturesState(child);
        state = s < 0 ? s : std::max(state, s);
    }
    return state;
}

// Holds what has to live as long as the run. Members are destroyed after the destructor's body and
// in reverse order, so the host is unhooked before it goes, and the server goes before the folder
// it serves from. `run` and `error` are kept by reference and must outlive the session.
class Session {
public:
    Session(GLView* view, const AppScreenRun& run, std::string& error)
        : m_view(view), m_run(run), m_error(error) {}
    ~Session();
    bool run();

private:
    // Looked up on each call, so that no reference is held across Director::reset().
    Director& director() { return Director::getInstance(); }
    // Null both without a running scene and without a child of that tag, so it can be polled while
    // scenes change.
    Node* layer(int tag) {
        Scene* scene = director().getRunningScene();
        return scene ? scene->getChildByTag(tag) : nullptr;
    }
    // Moves the scene on by a sixtieth of a second, however long the frame really took.
    void step() { director().stepFrame(1.0f / 60); }
    bool fail(const std::string& why) {
        m_error = why;
        return false;
    }
    // Frames run as replies arrive (no drawing) until `done` holds.
    bool deliverUntil(const std::function<bool()>& done, const char* what);
    // Until every picture of the running scene has arrived: each one a positive event.
    bool picturesArrived(const char* screen);

    GLView* m_view;
    const AppScreenRun& m_run;
    std::string& m_error;
    sorvane::test::TempDir m_work{"sorvane-bench-render-"};
    // Optional because it can only be built once run() has written the seed it serves.
    std::optional<sorvane::test::ReferenceServer> m_server;
    apptest::RecordingHost m_host;
};

bool Session::deliverUntil(const std::function<bool()>& done, const char* what) {
    if (sorvane::test::deliverUntil(done, [this] { step(); }))
        return true;
    return fail(std::string("no ") + what + " within " +
                std::to_string(sorvane::test::kDeliveryBound.count()) + " s");
}

// The wait ends on anything but 1, so a failed picture stops it at once instead of using up the
// time limit; the second look at the state then tells failure from success. A scene must be
// running, and it must stay the same one during the wait.
bool Session::picturesArrived(const char* screen) {
    Scene* scene = director().getRunningScene();
    if (!deliverUntil([scene] { return picturesState(scene) != 1; }, "pictures"))
        return false;
    if (picturesState(scene) < 0)
        return fail(std::string("a picture of the ") + screen + " failed to download");
    return true;
}

bool Session::run() {
    if (m_work.path().empty())
        return fail("no temporary folder");
    const fs::path seed = m_work.path() / "seed";
    if (!writeSeed(seed, m_run.apps, m_error))
        return false;
    sorvane::test::ReferenceServer::Options options;
    options.seedPath = (seed / "seed.json").string();
    m_server.emplace(options);
    if (!m_server->running())
        return fail("reference server: " + m_server->error());
    // Before the first scene is made, so the boot requests go to this server.
    if (!ServerConfig::setBaseUrl(m_server->baseUrl()))
        return fail("base URL refused: " + m_server->baseUrl());

    const fs::path writable = m_work.path() / "app";
    fs::create_directories(writable);
    // The new path is in place before UserDefaults and QKEnvironment are released, so instances
    // made later start from the empty folder. The view is set after the director's reset for the
    // same reason.
    Engine::current().files().setWritablePath(writable.string());
    UserDefaults::destroyInstance();
    Director::reset();
    director().setOpenGLView(m_view);
    QKEnvironment::releaseInstance();
    hostcall::setHost(&m_host);

    // The loading screen halfway through the boot: spinner turning, bar at half.
    director().runWithScene(IntroScene::createScene());
    step();
    auto* intro = dynamic_cast<IntroScene*>(layer(IntroScene::kLayerTag));
    if (!intro)
        return fail("no loading screen");
    // Set by hand: the boot itself starts only with initStart(), after this screen has been handed
    // over.
    intro->getProgressSprite()->setVisible(true);
    intro->getProgressBar()->setPercentage(50);
    m_run.atScreen("loading screen");

    // The boot chain for real: six requests, then the first main menu with its start popups.
    intro->initStart();
    if (!deliverUntil([this] { return layer(MainScene::kLayerTag) != nullptr; }, "main menu"))
        return false;
    auto* menu = dynamic_cast<MainScene*>(layer(MainScene::kLayerTag));
    // The count shows that the widened catalogue, not just some menu, came through the boot. A
    // layer of the wrong type is reported as 0 apps.
    if (!menu || menu->getAppCount() != m_run.apps)
        return fail("the main menu shows " + std::to_string(menu ? menu->getAppCount() : 0) + " apps, not " +
                    std::to_string(m_run.apps));
    Start* start = menu->startLayer;
    if (!start || !start->noticeLayer)
        return fail("no image notice over the first main menu");
    if (!picturesArrived("image notice"))
        return false;
    m_run.atScreen("image notice over the menu");

    start->closeBtnCallBack(nullptr);
    step();
    if (!start->dialogLayer)
        return fail("no cross-promotion popup after the image notice");
    if (!picturesArrived("cross-promotion popup"))
        return false;
    m_run.atScreen("cross-promotion popup");

    // From here on `start` is not used again; the menu's own startLayer tells whether the popups
    // are gone.
    start->leftBtnCallBack(nullptr);
    step();
    if (menu->startLayer)
        return fail("the start popups stayed open");
    m_run.atScreen("main menu, " + std::to_string(m_run.apps) + " apps");

    director().replaceScene(StageScene2::createScene());
    step();
    auto* stage = dynamic_cast<StageScene*>(layer(stageCategory2().layerTag));
    if (!stage)
        return fail("no category 2");
    stage->closeCallBack(nullptr); // its information overlay
    step();
    // Counts the locks that can really be seen: a lock that is hidden or fully transparent adds 0,
    // and an item without one is passed over.
    int locked = 0;
    for (Node* item : stage->listMenu->getChildren())
        if (Node* lock = item->getChildByTag(StageScene::kLockTag))
            locked += lock->isVisible() && lock->getOpacity() > 0;
    if (locked != int(stageCategory2().paid.size()))
        return fail("category 2 shows " + std::to_string(locked) + " locked items");
    m_run.atScreen("category 2 list, 3 locked");

    stage->offerCallBack(nullptr);
    step();
    if (!stage->offerLayer)
        return fail("no offer layer");
    m_run.atScreen("offer layer");
    return true;
}

// Runs after a failure too, so each step must cope with a run that stopped early. The scenes go
// first and the pool is drained, which lets go of nodes before the client and the textures they
// may use. The host is cleared because m_host dies right after this body, and the base URL because
// its server does. The caller's view is set again last, since the reset comes before it and the
// caller goes on drawing.
Session::~Session() {
    Director::reset();
    AutoreleasePool::current().drain();
    HttpClient::destroyInstance();
    Engine::current().textures().removeAllTextures();
    QKEnvironment::releaseInstance();
    hostcall::setHost(nullptr);
    UserDefaults::destroyInstance();
    ServerConfig::resetToDefaults();
    Director::getInstance().setOpenGLView(m_view);
}

} // namespace

bool runAppScreens(GLView* view, const AppScreenRun& run, std::string& error) {
    // The final 0 keeps a driver already chosen in the environment; otherwise SDL plays into its
    // dummy driver and needs no sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Session session(view, run, error);
    return session.run();
}

} // namespace se::bench
