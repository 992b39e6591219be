#include "se/image/Image.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include "ChildProcess.h"
#include "InProcessServer.h"
#include "ReferenceServer.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using sorvane::test::ReferenceServer;

namespace {

const char* const kMember = "tour-member";

struct TourRun {
    bool exited = false;
    int code = -1;
    std::string output;
    std::vector<Json::Value> steps;    // tour.jsonl
    std::vector<Json::Value> calls;    // the host's call log
    std::vector<Json::Value> requests; // the server's request log
    Json::Value vitals;                // vitals.json, the frame vitals per screen
};

// A value of the app's user defaults (an SQLite file in its writable folder), read from outside.
std::optional<std::string> userDefault(const fs::path& appData, const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    if (sqlite3_open_v2((appData / "UserDefault.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key = ?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

// One integer column of the server's database for a member, read as another program would.
std::vector<int> onServer(const std::string& dataDir, const char* sql, const std::string& member) {
    sqlite3* db = nullptr;
    std::vector<int> values;
    if (sqlite3_open_v2((dataDir + "/sorvane.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, member.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                values.push_back(sqlite3_column_int(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return values;
}

class TourTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty()) << "no temp folder";
        ReferenceServer::Options options;
        options.startCoins = 100;
        options.control = false;
        options.extraArgs = {"--request-log", (dir / "requests.jsonl").string()};
        adjust(options);
        server.emplace(options);
        ASSERT_TRUE(server->running()) << server->error();
    }
    // A test's own changes to the server it plays against (its seed, say).
    virtual void adjust(ReferenceServer::Options&) {}

    // The launcher's command line for a headless run of the tour, with a fresh config file. The
    // config is not the one the shipped tours expect (an app newer than the server's, an offer
    // wall that pays 30): they set what they rely on themselves.
    std::vector<std::string> launcherArgs(const fs::path& tour) {
        const fs::path config = dir / "config.json";
        std::ofstream(config) << R"({"baseUrl":")" << server->baseUrl() << R"(","memberId":")" << kMember
                              << R"(","version":"7","packageName":"org.sorvane.app","writablePath":")"
                              << appData().string() << R"(/",)"
                              << R"("offer":{"delayMs":200,"coins":30,"videoCoins":10}})";
        fs::create_directories(appData());
        return {SORVANE_LAUNCHER, "--headless",
                "--config",       config.string(),
                "--tour",         tour.string(),
                "--out",          (dir / "shots").string(),
                "--call-log",     (dir / "calls.jsonl").string(),
                "--max-seconds",  "600"};
    }

    // Plays the tour file headless through the launcher, bounded, and collects what it left.
    TourRun play(const fs::path& tour) {
        sorvane::test::ChildOptions options;
        options.args = launcherArgs(tour);
        options.stdoutPath = (dir / "output.txt").string();
        options.stderrToStdout = true;
        sorvane::test::ChildProcess launcher(options);
        TourRun run;
        if (!launcher.started())
            return run;
        const sorvane::test::ChildExit exit = launcher.waitOrKill(std::chrono::seconds(280));
        if (exit.code) {
            run.exited = true;
            run.code = *exit.code;
        }
        run.output = sorvane::test::readFile(dir / "output.txt");
        run.steps = sorvane::test::readJsonLines(dir / "shots" / "tour.jsonl").values;
        run.calls = sorvane::test::readJsonLines(dir / "calls.jsonl").values;
        run.requests = sorvane::test::readJsonLines(dir / "requests.jsonl").values;
        const std::vector<Json::Value> vitals =
            sorvane::test::readJsonLines(dir / "shots" / "vitals.json").values;
        if (!vitals.empty())
            run.vitals = vitals.front();
        return run;
    }

    // The app's writable folder, kept from one run to the next.
    fs::path appData() const { return dir / "app-data"; }

    fs::path writeTour(const std::string& text) {
        const fs::path file = dir / "test.tour";
        std::ofstream(file) << text;
        return file;
    }

    static std::string tempPrefix() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return "sorvane-tour-" + name + "-";
    }

    sorvane::test::TempDir temp{tempPrefix()};
    const fs::path& dir = temp.path();
    std::optional<ReferenceServer> server;
};

// The requests to the eight endpoints (not the image downloads), as (path, result), in order.
std::vector<std::pair<std::string, int>> endpointRequests(const std::vector<Json::Value>& requests) {
    std::vector<std::pair<std::string, int>> out;
    for (const Json::Value& r : requests)
        if (r["path"].asString().find("/files/") == std::string::npos)
            out.emplace_back(r["path"].asString(), r["result"].asInt());
    return out;
}

int countCalls(const std::vector<Json::Value>& calls, const std::string& method) {
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const Json::Value& c) { return c["method"].asString() == method; }));
}

Json::Value readDump(const fs::path& dump) {
    Json::Value root;
    std::string errors;
    const std::string text = sorvane::test::readFile(dump);
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        return Json::Value();
    return root;
}

// The scene dump saved with a shot: the tags of the running scene's children.
std::vector<int> layerTags(const fs::path& dump) {
    std::vector<int> tags;
    const Json::Value root = readDump(dump);
    for (const Json::Value& child : root["children"])
        tags.push_back(child["tag"].asInt());
    return tags;
}

// In a dump, the first child of `node` with that type (and tag, unless nullopt); null if none.
const Json::Value* childOf(const Json::Value* node, const char* type, std::optional<int> tag) {
    if (!node)
        return nullptr;
    for (const Json::Value& child : (*node)["children"])
        if ((!type || child["type"].asString() == type) && (!tag || child["tag"].asInt() == *tag))
            return &child;
    return nullptr;
}

// The opacity of the lock mark (tag 1001) of item `item` in the list layer of a shot's dump.
std::optional<int> lockOpacity(const fs::path& dump, int layerTag, int item) {
    const Json::Value root = readDump(dump);
    const Json::Value* lock =
        childOf(childOf(childOf(childOf(&root, nullptr, layerTag), "Menu", std::nullopt), nullptr, item),
                nullptr, 1001);
    return lock ? std::optional<int>((*lock)["opacity"].asInt()) : std::nullopt;
}

const fs::path* shotNamed(const std::vector<Json::Value>& steps, const fs::path& shots,
                          const std::string& name, fs::path& out) {
    for (const Json::Value& step : steps)
        if (step.isMember("shot") && step["shot"].asString().size() > 3 &&
            step["shot"].asString().substr(3) == name + ".png") {
            out = shots / step["shot"].asString();
            out.replace_extension(".json");
            return &out;
        }
    return nullptr;
}

// Every node of a dump that is on screen (it and every node above it visible, not faded out)
// and shows that texture, as "a/b/c" child indexes.
void shownWithTexture(const Json::Value& node, const std::string& texture, const std::string& path,
                      std::vector<std::string>& out) {
    if (!node.get("visible", true).asBool() || node.get("opacity", 255).asInt() == 0)
        return;
    if (node.get("texture", "").asString() == texture)
        out.push_back(path.empty() ? "the scene" : path);
    int i = 0;
    for (const Json::Value& child : node["children"])
        shownWithTexture(child, texture, path + "/" + std::to_string(i++), out);
}

// The spinners a shot shows: the loading screen's, the image widgets' while they download.
std::vector<std::string> spinnersShown(const fs::path& dump) {
    std::vector<std::string> at;
    shownWithTexture(readDump(dump), "images/progress_img.png", "", at);
    return at;
}

// A toast is a colour bar the helper puts on the running scene itself, above the screen's layer.
bool showsToast(const fs::path& dump) {
    const Json::Value root = readDump(dump);
    for (Json::ArrayIndex i = 1; i < root["children"].size(); ++i) {
        const Json::Value& child = root["children"][i];
        if (child["type"].asString() == "LayerColor" && child.get("visible", true).asBool() &&
            child.get("opacity", 255).asInt() > 0)
            return true;
    }
    return false;
}

TEST_F(TourTest, ShippedTourHoldsAndEachStepShowsOutsideTheApp) {
    TourRun run = play(fs::path(SE_SOURCE_DIR) / "tours" / "whole-app.tour");
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    ASSERT_FALSE(run.steps.empty()) << run.output;
    for (const Json::Value& step : run.steps)
        EXPECT_TRUE(step["ok"].asBool()) << step.toStyledString();

    // The boot's six requests, in order, each answered with success.
    const std::vector<std::pair<std::string, int>> requests = endpointRequests(run.requests);
    const std::vector<std::pair<std::string, int>> boot = {
        {"/Apps/AppsNum.jsp", 1}, {"/Apps/Apps.jsp", 1},       {"/Sorvane/SorvaneMemberInfo.jsp", 1},
        {"/Start/Start.jsp", 1},  {"/AppsADS/AppsADS.jsp", 1}, {"/AppsADS/AppsADSDialog.jsp", 1}};
    ASSERT_GE(requests.size(), boot.size());
    using Requests = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(Requests(requests.begin(), requests.begin() + 6), boot);

    // Every shot is a real picture, and its scene dump shows the screen the tour expected there.
    int shots = 0;
    for (const Json::Value& step : run.steps) {
        if (!step.isMember("shot"))
            continue;
        ++shots;
        const fs::path png = dir / "shots" / step["shot"].asString();
        se::Image image;
        ASSERT_TRUE(image.initWithImageFile(png.string())) << png;
        EXPECT_EQ(image.getWidth(), 720);
        EXPECT_EQ(image.getHeight(), 1280);
        const std::vector<int> tags = layerTags(fs::path(png).replace_extension(".json"));
        ASSERT_FALSE(tags.empty()) << png;
        if (step["shot"].asString().find("main-menu") != std::string::npos) {
            EXPECT_EQ(tags.front(), 1001) << png;
        }
        if (step["shot"].asString().find("loading") != std::string::npos) {
            EXPECT_EQ(tags.front(), 1000) << png;
        } else {
            // Every wait for the downloads ended once their pictures showed: no spinner is left.
            EXPECT_EQ(spinnersShown(fs::path(png).replace_extension(".json")), std::vector<std::string>{})
                << png;
        }
        // The refusal's toast has left before the credit is shown.
        if (step["shot"].asString().find("credited") != std::string::npos) {
            EXPECT_FALSE(showsToast(fs::path(png).replace_extension(".json"))) << png;
        }
        if (step["shot"].asString().find("refused") != std::string::npos) {
            EXPECT_TRUE(showsToast(fs::path(png).replace_extension(".json"))) << png;
        }
    }
    EXPECT_GE(shots, 2);

    // The frame vitals: every frame the tour saw counted once under a screen it went through,
    // each tally consistent in itself (no figure of speed is checked here: that is a benchmark's).
    ASSERT_TRUE(run.vitals.isObject()) << "no vitals.json\n" << run.output;
    const Json::Value& overall = run.vitals["overall"];
    const auto consistent = [](const Json::Value& t) {
        const Json::UInt64 frames = t["frames"].asUInt64();
        EXPECT_GE(frames, t["drawn"].asUInt64()) << t;
        EXPECT_GE(frames, t["slow"].asUInt64()) << t;
        EXPECT_GE(t["slow"].asUInt64(), t["frozen"].asUInt64()) << t;
        EXPECT_GT(t["p50Ms"].asDouble(), 0) << t;
        EXPECT_LE(t["p50Ms"].asDouble(), t["p95Ms"].asDouble()) << t;
        EXPECT_LE(t["p95Ms"].asDouble(), t["maxMs"].asDouble()) << t;
        EXPECT_GE(t["maxFrame"].asUInt64(), 1u) << t;
    };
    consistent(overall);
    EXPECT_GE(overall["frames"].asUInt64(), run.steps.back()["frame"].asUInt64());
    Json::UInt64 frames = 0, drawn = 0, slow = 0, frozen = 0;
    std::vector<std::string> screens;
    for (const Json::Value& screen : run.vitals["screens"]) {
        consistent(screen);
        EXPECT_LE(screen["maxFrame"].asUInt64(), overall["frames"].asUInt64()) << screen;
        frames += screen["frames"].asUInt64();
        drawn += screen["drawn"].asUInt64();
        slow += screen["slow"].asUInt64();
        frozen += screen["frozen"].asUInt64();
        screens.push_back(screen["screen"].asString());
    }
    EXPECT_EQ(frames, overall["frames"].asUInt64());
    EXPECT_EQ(drawn, overall["drawn"].asUInt64());
    EXPECT_EQ(slow, overall["slow"].asUInt64());
    EXPECT_EQ(frozen, overall["frozen"].asUInt64());
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.front(), "loading");
    for (const char* visited : {"1001", "6001", "6002", "2001", "2003", "4001"})
        EXPECT_NE(std::find(screens.begin(), screens.end(), visited), screens.end()) << visited;
    EXPECT_NE(run.output.find("[tour] frame vitals: "), std::string::npos) << run.output;

    // The start popups: both alerts answered, the image notice and the cross-promotion popup
    // shown and their rotation kept in the user defaults for the next run.
    std::vector<std::string> alertTitles;
    for (const Json::Value& c : run.calls)
        if (c["method"].asString() == "JniShowAlertDialog")
            alertTitles.push_back(c["args"][0].asString());
    ASSERT_GE(alertTitles.size(), 2u);
    EXPECT_EQ(alertTitles[0], "공지사항");
    EXPECT_EQ(alertTitles[1], "업데이트");
    EXPECT_EQ(countCalls(run.calls, "NativeJniAlertDialogDone") +
                  countCalls(run.calls, "NativeJniAlertDialogCancel"),
              static_cast<int>(alertTitles.size()));
    const fs::path appData = dir / "app-data";
    EXPECT_EQ(userDefault(appData, "UDKey_MainPopup_CNT"), std::optional<std::string>("1"));
    EXPECT_NE(userDefault(appData, "UDKey_MainPopup_FirstPKName").value_or(""), "");
    EXPECT_EQ(userDefault(appData, "UDKey_MainPopup_CurPKName"), std::optional<std::string>(""));
    EXPECT_NE(userDefault(appData, "UDKey_MainPopup_FirstPKName2").value_or(""), "");
    EXPECT_NE(userDefault(appData, "UDKey_MainPopup_CNT2").value_or("0"), "0");
    // The banner once the popups were gone; a cell's store page and the notice page, each a
    // logged host call.
    EXPECT_EQ(countCalls(run.calls, "JniShowAdBanner"), 1);
    EXPECT_EQ(countCalls(run.calls, "JniShowAndroidMarket"), 1);
    EXPECT_EQ(countCalls(run.calls, "JniShowNoticeWeb"), 1);
    EXPECT_NE(run.output.find("[host] store page of kr.sorvane."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[host] notice page"), std::string::npos) << run.output;

    // Each list category: one purchase charged 100 coins and unlocked its item, the refused one
    // (-100, not enough coins) charged nothing, the offer wall's credit added its 100 coins.
    std::vector<std::pair<std::string, int>> ledger;
    for (const Json::Value& r : run.requests) {
        const std::string path = r["path"].asString();
        if (path.find("UpdateCoinPurchase") != std::string::npos ||
            path.find("SorvaneUpdateCoin") != std::string::npos)
            ledger.emplace_back(path, r["result"].asInt());
    }
    const std::pair<std::string, int> bought{"/Sorvane/UpdateCoinPurchase.jsp", 1},
        refused{"/Sorvane/UpdateCoinPurchase.jsp", -100}, credited{"/Sorvane/SorvaneUpdateCoin.jsp", 1};
    EXPECT_EQ(ledger, (std::vector<std::pair<std::string, int>>{bought, refused, credited, bought, refused,
                                                                credited, bought, refused, credited}));
    EXPECT_EQ(
        onServer(server->dataDir(), "SELECT type FROM unlocks WHERE member_id = ? ORDER BY type", kMember),
        (std::vector<int>{17, 21, 40}));
    EXPECT_EQ(
        onServer(server->dataDir(), "SELECT amount FROM credits WHERE member_id = ? ORDER BY id", kMember),
        (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(countCalls(run.calls, "JniShowOffer"), 3);
    EXPECT_EQ(countCalls(run.calls, "NativeJniOfferCoinUpdate"), 3);
    // The scene dumps: the bought item's lock mark was there on the list and had faded out after.
    const struct {
        const char* category;
        int layer, item;
    } purchases[] = {{"category1", 2001, 8}, {"category2", 3001, 2}, {"category4", 5001, 1}};
    for (const auto& p : purchases) {
        fs::path list, after;
        ASSERT_TRUE(shotNamed(run.steps, dir / "shots", std::string(p.category) + "-list", list))
            << p.category;
        ASSERT_TRUE(shotNamed(run.steps, dir / "shots", std::string(p.category) + "-bought", after))
            << p.category;
        EXPECT_EQ(lockOpacity(list, p.layer, p.item), std::optional<int>(255)) << p.category;
        EXPECT_EQ(lockOpacity(after, p.layer, p.item), std::optional<int>(0)) << p.category;
    }

    // The member's balance on the server, and the way out through the host's exit flow.
    EXPECT_EQ(onServer(server->dataDir(), "SELECT coin FROM members WHERE member_id = ?", kMember),
              (std::vector<int>{100}));
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls.back()["method"].asString(), "JniAppExit");
    EXPECT_EQ(countCalls(run.calls, "JniAppExit"), 1);
    EXPECT_EQ(run.calls[run.calls.size() - 2]["method"].asString(), "NativeJniOnBackPressed");

    // ./do run --keep-data after it: the kept-data tour holds on what this run left (items
    // bought, the next image notice) and only adds its three credits.
    TourRun kept = play(fs::path(SE_SOURCE_DIR) / "tours" / "kept-data.tour");
    ASSERT_TRUE(kept.exited) << kept.output;
    EXPECT_EQ(kept.code, 0) << kept.output;
    for (const Json::Value& step : kept.steps)
        EXPECT_TRUE(step["ok"].asBool()) << step.toStyledString();
    EXPECT_EQ(userDefault(appData, "UDKey_MainPopup_CNT"), std::optional<std::string>("2"));
    EXPECT_EQ(onServer(server->dataDir(), "SELECT coin FROM members WHERE member_id = ?", kMember),
              (std::vector<int>{400}));
}

// One run as a user plays it: the start popups answered and closed, the main menu, then out.
const char* const kPopupsRun = R"(set version 1
wait node 1001 within 60
answer done "공지사항"
answer cancel "업데이트"
wait screen 6001
wait idle
tap 1001/Layer/LayerColor/Menu/#0
wait screen 6002
wait idle
tap 1001/Layer/LayerColor/Sprite/Menu/#0
wait screen 1001
wait idle
back
wait call JniAppExit
)";

std::string headOf(const fs::path& file, size_t bytes) {
    return sorvane::test::readFile(file).substr(0, bytes);
}

// The seed's picture URLs all end in the names of the app's stores, and the server has real
// pictures under those names: the start popups' rotation goes on run after run as with the
// shipped seed, and the stores stay what they are.
TEST_F(TourTest, PicturesNamedAfterTheAppsStoresLeaveThemAlone) {
    Json::Value seed;
    std::ifstream(SE_SOURCE_DIR "/server/seed/seed.json") >> seed;
    const std::vector<std::string> stores = {"UserDefault.sqlite", "UserDefault.sqlite-wal",
                                             "UserDefault.sqlite-shm", "UserDefault.sqlite-journal",
                                             "OfferCredits.sqlite"};
    const fs::path images = dir / "images";
    fs::create_directories(images);
    for (const std::string& name : stores)
        fs::copy_file(SE_SOURCE_DIR "/server/seed/images/notice1.png", images / name);
    // The image notices of the three runs take the main file, its WAL and its shared memory.
    size_t next = 0;
    for (Json::Value& app : seed["apps"])
        app["AppIconUrl"] = stores[next++ % stores.size()];
    for (const char* listName : {"notices", "promotions"}) {
        Json::Value& list = seed[listName];
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            list[i]["IconUrl"] = stores[(i + 3) % stores.size()];
            if (list[i].isMember("ImageUrl"))
                list[i]["ImageUrl"] = stores[i];
        }
    }
    std::ofstream(dir / "seed.json") << seed;
    ReferenceServer::Options options;
    options.startCoins = 100;
    options.control = false;
    options.seedPath = (dir / "seed.json").string();
    options.extraArgs = {"--images", images.string(), "--request-log", (dir / "requests.jsonl").string()};
    server.emplace(options);
    ASSERT_TRUE(server->running()) << server->error();

    // The shipped seed's lists: notices puzzle, coloring, animals; promotions wallpaper, memory,
    // puzzle. Each run shows the next of each, none skipped.
    const fs::path tour = writeTour(kPopupsRun);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const TourRun played = play(tour);
        ASSERT_TRUE(played.exited) << played.output;
        ASSERT_EQ(played.code, 0) << played.output;
        EXPECT_EQ(played.output.find("user defaults:"), std::string::npos) << played.output;
        EXPECT_EQ(userDefault(appData(), "UDKey_MainPopup_CNT"),
                  std::optional<std::string>(std::to_string(run)));
        EXPECT_EQ(userDefault(appData(), "UDKey_MainPopup_FirstPKName"),
                  std::optional<std::string>("kr.sorvane.puzzle"));
        EXPECT_EQ(userDefault(appData(), "UDKey_MainPopup_CurPKName"), std::optional<std::string>(""));
        EXPECT_EQ(userDefault(appData(), "UDKey_MainPopup_FirstPKName2"),
                  std::optional<std::string>("kr.sorvane.wallpaper"));
        EXPECT_EQ(userDefault(appData(), "UDKey_MainPopup_CNT2"),
                  std::optional<std::string>(std::to_string(run)));
        // No picture was asked for, and none lies where a store's file does.
        for (const Json::Value& r : played.requests)
            EXPECT_EQ(r["path"].asString().find("/files/"), std::string::npos) << r["path"].asString();
        EXPECT_EQ(headOf(appData() / "UserDefault.sqlite", 16), std::string("SQLite format 3\0", 16));
        for (const std::string& name : stores)
            EXPECT_NE(headOf(appData() / name, 8), "\x89PNG\r\n\x1a\n") << name;
    }
}

std::vector<fs::path> partialFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (se::Image::isPartialFileName(entry.path().filename().string()))
            found.push_back(entry.path());
    return found;
}

// Twenty runs killed (SIGKILL) while a picture is being written, then a run that starts: none of
// the unfinished files is left. Each killed run is started stopped, so that its process id (and
// with it the names its picture writes will use) is known before it writes anything; those names
// are FIFOs of a one-page pipe, held open by the test: a write stalls once that page is full, and
// the kill comes when its first bytes arrive.
TEST_F(TourTest, PictureWritesKilledMidwayLeaveNothingAfterTheNextStart) {
    const fs::path tour = writeTour("wait node 1001 within 60\nwait idle within 60\n");
    std::vector<std::string> pictures;
    for (int i = 1; i <= 6; ++i)
        pictures.push_back("icon" + std::to_string(i) + ".png");
    for (int i = 1; i <= 3; ++i)
        pictures.push_back("notice" + std::to_string(i) + ".png");
    std::vector<fs::path> leftByTheKillBefore;
    for (int kill = 1; kill <= 20; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        sorvane::test::ChildOptions options;
        options.args = {"/bin/sh", "-c", "kill -STOP $$ && exec \"$0\" \"$@\""};
        for (const std::string& arg : launcherArgs(tour))
            options.args.push_back(arg);
        options.stdoutPath = (dir / "output.txt").string();
        options.stderrToStdout = true;
        sorvane::test::ChildProcess launcher(options);
        ASSERT_TRUE(launcher.started()) << launcher.error();
        int status = 0;
        ASSERT_EQ(::waitpid(launcher.pid(), &status, WUNTRACED), launcher.pid());
        ASSERT_TRUE(WIFSTOPPED(status));
        // The first writes of this process (the two workers' and a few more) under every name.
        std::vector<pollfd> pipes;
        std::vector<fs::path> names;
        for (const std::string& picture : pictures)
            for (unsigned n = 1; n <= 4; ++n) {
                names.push_back(
                    se::Image::partialFileName((appData() / picture).string(), launcher.pid(), n));
                ASSERT_EQ(::mkfifo(names.back().c_str(), 0600), 0) << names.back();
                const int fd = ::open(names.back().c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(fd, 0);
                ::fcntl(fd, F_SETPIPE_SZ, 4096);
                pipes.push_back({fd, POLLIN, 0});
            }
        ASSERT_EQ(::kill(launcher.pid(), SIGCONT), 0);
        const int ready = ::poll(pipes.data(), pipes.size(), 60 * 1000); // a bound only
        ::kill(launcher.pid(), SIGKILL);
        launcher.waitOrKill(std::chrono::seconds(30));
        for (const pollfd& p : pipes)
            ::close(p.fd);
        ASSERT_GT(ready, 0) << sorvane::test::readFile(dir / "output.txt");
        for (size_t i = 0; i < pipes.size(); ++i)
            if (pipes[i].revents & POLLIN) {
                EXPECT_TRUE(fs::exists(fs::symlink_status(names[i]))) << "cut short: " << names[i];
            }
        // This run's start removed what the kill before had left.
        for (const fs::path& left : leftByTheKillBefore)
            EXPECT_FALSE(fs::exists(fs::symlink_status(left))) << left;
        leftByTheKillBefore = partialFiles(appData());
        ASSERT_FALSE(leftByTheKillBefore.empty());
    }

    const TourRun next = play(writeTour(kPopupsRun));
    ASSERT_TRUE(next.exited) << next.output;
    EXPECT_EQ(next.code, 0) << next.output;
    EXPECT_EQ(partialFiles(appData()), std::vector<fs::path>{});
    for (const std::string& picture : pictures) {
        if (picture.rfind("icon", 0) == 0) { // the main menu's strip: every one written whole
            se::Image written;
            EXPECT_TRUE(written.initWithImageFile((appData() / picture).string())) << picture;
        }
    }
}

// The image notice comes from a picture server of the test's own, and its picture is large and
// noisy, so that decoding and saving it keep the workers busy well after its reply has arrived:
// a wait that ended with the reply would shoot the spinner.
class SlowPictureTourTest : public TourTest {
protected:
    static constexpr int kWide = 1440, kHigh = 2400; // shown at 720 x 1200: scale 0.5

    void adjust(ReferenceServer::Options& options) override {
        std::vector<uint8_t> rgba(size_t(kWide) * kHigh * 4);
        uint32_t state = 12345;
        for (uint8_t& byte : rgba) {
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        se::Image image;
        ASSERT_TRUE(image.initWithPixels(std::move(rgba), kWide, kHigh));
        ASSERT_TRUE(image.saveToFile((dir / "slow-notice.png").string()));
        picture = sorvane::test::readFile(dir / "slow-notice.png");
        pictures.server().Get("/slow-notice.png", [this](const httplib::Request&, httplib::Response& res) {
            ++asked;
            res.set_content(picture, "image/png");
        });
        ASSERT_TRUE(pictures.start());

        // The shipped seed, every image notice pointing at the slow server, the other pictures
        // served by the reference server from the seed's folder.
        Json::Value seed;
        std::string errors;
        const std::string text = sorvane::test::readFile(fs::path(SE_SOURCE_DIR) / "server/seed/seed.json");
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &seed, &errors)) << errors;
        for (Json::Value& notice : seed["notices"])
            notice["ImageUrl"] = pictures.baseUrl() + "slow-notice.png";
        std::ofstream(dir / "seed.json") << seed.toStyledString();
        options.seedPath = (dir / "seed.json").string();
        options.extraArgs.push_back("--images");
        options.extraArgs.push_back((fs::path(SE_SOURCE_DIR) / "server/seed/images").string());
    }

    sorvane::test::InProcessServer pictures;
    std::string picture;
    std::atomic<int> asked{0};
};

TEST_F(SlowPictureTourTest, WaitIdleEndsOnceTheSlowPictureIsShown) {
    TourRun run = play(writeTour("set version 1\n" // the update alert: the fixture's app is newer
                                 "wait node 1001 within 60\n"
                                 "answer done \"공지사항\"\n"
                                 "answer cancel \"업데이트\"\n"
                                 "wait screen 6001 within 60\n"
                                 "wait idle within 60\n"
                                 "shot image-notice\n"));
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(asked.load(), 1);
    fs::path dump;
    ASSERT_TRUE(shotNamed(run.steps, dir / "shots", "image-notice", dump)) << run.output;
    // No spinner: the notice shows its picture, saved in the app's folder and scaled to 720 x 1200.
    EXPECT_EQ(spinnersShown(dump), std::vector<std::string>{});
    const Json::Value root = readDump(dump);
    const Json::Value* button = childOf(
        childOf(childOf(childOf(&root, nullptr, 1001), "Layer", std::nullopt), "LayerColor", std::nullopt),
        "QKButtonImageDown", std::nullopt);
    ASSERT_NE(button, nullptr) << dump;
    EXPECT_DOUBLE_EQ((*button)["scaleX"].asDouble(), 0.5);
    EXPECT_DOUBLE_EQ((*button)["scaleY"].asDouble(), 0.5);
    se::Image saved;
    ASSERT_TRUE(saved.initWithImageFile((dir / "app-data" / "slow-notice.png").string()));
    EXPECT_EQ(saved.getWidth(), kWide);
}

struct BadTour {
    const char* name;
    const char* script;
    int exitCode;
    const char* message; // in the launcher's output
    bool appStarts;
};

void PrintTo(const BadTour& t, std::ostream* os) {
    *os << t.name;
}

class BadTourTest : public TourTest, public ::testing::WithParamInterface<BadTour> {};

TEST_P(BadTourTest, FailsNamingTheStep) {
    const BadTour& t = GetParam();
    TourRun run = play(writeTour(t.script));
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.code, t.exitCode) << run.output;
    EXPECT_NE(run.output.find(t.message), std::string::npos) << run.output;
    if (t.appStarts) {
        ASSERT_FALSE(run.steps.empty());
        EXPECT_FALSE(run.steps.back()["ok"].asBool());
        EXPECT_FALSE(run.requests.empty()); // it did boot
    } else {
        // Refused before anything started: no call was made, the server saw nothing.
        EXPECT_TRUE(run.calls.empty());
        EXPECT_FALSE(fs::exists(dir / "calls.jsonl"));
        EXPECT_TRUE(run.requests.empty());
    }
}

const BadTour kBadTours[] = {
    {"WrongScreen", "wait node 1001 within 60\nexpect screen 2001\nback\n", 3,
     "failed at step 2 of 3, line 2 (expect screen 2001): the screen is ", true},
    {"WrongBalance", "# a comment\n\nwait node 1001 within 60\nexpect balance 5\n", 3,
     "line 4 (expect balance 5): the balance is 100, not 5", true},
    {"MissingNode", "wait node 1001 within 60\ntap 1001/77\n", 3, "line 2 (tap 1001/77): no node 1001/77",
     true},
    {"UnknownStep", "wait node 1001\njump 3 4\n", 2, "test.tour:2: unknown step \"jump\"", false},
    {"BadNumber", "wait node 1001\n\nexpect screen main\n", 2,
     "test.tour:3: a screen code must be a whole number", false},
    {"OpenQuote", "wait node 1001\nexpect text 1001/5 \"never closed\n", 2,
     "test.tour:2: a quoted text is not closed", false},
    {"SetAfterAStep", "wait node 1001\nset offer.coins 100\n", 2,
     "test.tour:2: set lines come before the first step", false},
    {"SetAKeyOfTheCore", "set baseUrl http://127.0.0.1:1/\nwait node 1001\n", 2,
     "test.tour:1: set cannot change baseUrl", false},
    {"SetABadNumber", "set offer.coins lots\nwait node 1001\n", 2,
     "test.tour:1: set offer.coins takes a whole number", false},
};

INSTANTIATE_TEST_SUITE_P(Tours, BadTourTest, ::testing::ValuesIn(kBadTours),
                         [](const ::testing::TestParamInfo<BadTour>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
