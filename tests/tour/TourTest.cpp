#include "image/Image.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include "ChildProcess.h"
#include "ReferenceServer.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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
        server.emplace(options);
        ASSERT_TRUE(server->running()) << server->error();
    }

    // Plays the tour file headless through the launcher, bounded, and collects what it left.
    TourRun play(const fs::path& tour) {
        const fs::path config = dir / "config.json";
        std::ofstream(config) << R"({"baseUrl":")" << server->baseUrl() << R"(","memberId":")" << kMember
                              << R"(","version":"1","packageName":"org.sorvane.app","writablePath":")"
                              << (dir / "app-data").string() << R"(/",)"
                              << R"("offer":{"delayMs":200,"coins":100,"videoCoins":10}})";
        fs::create_directories(dir / "app-data");
        sorvane::test::ChildOptions options;
        options.args = {SORVANE_LAUNCHER, "--headless",
                        "--config",       config.string(),
                        "--tour",         tour.string(),
                        "--out",          (dir / "shots").string(),
                        "--call-log",     (dir / "calls.jsonl").string(),
                        "--max-seconds",  "600"};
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
        return run;
    }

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
        }
    }
    EXPECT_GE(shots, 2);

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
};

INSTANTIATE_TEST_SUITE_P(Tours, BadTourTest, ::testing::ValuesIn(kBadTours),
                         [](const ::testing::TestParamInfo<BadTour>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
