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

// A member's coins in the server's database, read as another program would.
std::optional<int> coinsOnServer(const std::string& dataDir, const std::string& member) {
    sqlite3* db = nullptr;
    std::optional<int> coins;
    if (sqlite3_open_v2((dataDir + "/sorvane.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT coin FROM members WHERE member_id = ?", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(st, 1, member.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                coins = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return coins;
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

std::vector<std::string> endpointPaths(const std::vector<Json::Value>& requests) {
    std::vector<std::string> out;
    for (const Json::Value& r : requests)
        if (r["path"].asString().find("/files/") == std::string::npos)
            out.push_back(r["path"].asString());
    return out;
}

int countCalls(const std::vector<Json::Value>& calls, const std::string& method) {
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const Json::Value& c) { return c["method"].asString() == method; }));
}

// The scene dump saved with a shot: the tags of the running scene's children.
std::vector<int> layerTags(const fs::path& dump) {
    Json::Value root;
    std::string errors;
    const std::string text = sorvane::test::readFile(dump);
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::vector<int> tags;
    if (reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        for (const Json::Value& child : root["children"])
            tags.push_back(child["tag"].asInt());
    return tags;
}

TEST_F(TourTest, ShippedTourHoldsAndEachStepShowsOutsideTheApp) {
    TourRun run = play(fs::path(SE_SOURCE_DIR) / "tours" / "whole-app.tour");
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    ASSERT_FALSE(run.steps.empty()) << run.output;
    for (const Json::Value& step : run.steps)
        EXPECT_TRUE(step["ok"].asBool()) << step.toStyledString();

    // The boot's six requests, in order, each answered with success.
    const std::vector<std::string> paths = endpointPaths(run.requests);
    const std::vector<std::string> boot = {
        "/Apps/AppsNum.jsp", "/Apps/Apps.jsp",       "/Sorvane/SorvaneMemberInfo.jsp",
        "/Start/Start.jsp",  "/AppsADS/AppsADS.jsp", "/AppsADS/AppsADSDialog.jsp"};
    ASSERT_GE(paths.size(), boot.size());
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 6), boot);
    for (const Json::Value& r : run.requests)
        if (r["path"].asString().find("/files/") == std::string::npos) {
            EXPECT_EQ(r["result"].asInt(), 1) << r.toStyledString();
        }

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
    EXPECT_EQ(countCalls(run.calls, "JniShowAlertDialog"), 2);
    EXPECT_EQ(countCalls(run.calls, "NativeJniAlertDialogDone") +
                  countCalls(run.calls, "NativeJniAlertDialogCancel"),
              2);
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

    // The member the boot created on the server, and the way out through the host's exit flow.
    EXPECT_EQ(coinsOnServer(server->dataDir(), kMember), std::optional<int>(100));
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
                         [](const ::testing::TestParamInfo<BadTour>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
