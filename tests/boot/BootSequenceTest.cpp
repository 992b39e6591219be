#include "AppRun.h"
#include "RecordingRelay.h"
#include "ReferenceServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using sorvane::test::AppRun;
using sorvane::test::AppRunOptions;
using sorvane::test::RecordingRelay;
using sorvane::test::ReferenceServer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr int kLoadingLayer = 1000;
constexpr int kMainMenuLayer = 1001;

const std::vector<std::string> kChain = {
    "Apps/AppsNum.jsp", "Apps/Apps.jsp",       "Sorvane/SorvaneMemberInfo.jsp",
    "Start/Start.jsp",  "AppsADS/AppsADS.jsp", "AppsADS/AppsADSDialog.jsp",
};

// Answered at once: the probe records the frame that showed the alert, so the screen behind it is
// seen however soon the answer comes.
constexpr const char* kRetryOnce = R"([{"title": "오류", "tag": 0, "button": "done", "afterMs": 0}])";
constexpr const char* kExitOnce = R"([{"title": "오류", "tag": 0, "button": "cancel", "afterMs": 0}])";

std::vector<std::string> firstRequests(size_t n) {
    return {kChain.begin(), kChain.begin() + static_cast<long>(n)};
}

// The bar after each of the first `steps` successes, from the empty bar on.
std::vector<int> barUpTo(int steps) {
    std::vector<int> out = {0};
    for (int i = 1; i <= steps; ++i)
        out.push_back(static_cast<int>(static_cast<float>(i) / 6.0f * 100.0f));
    return out;
}

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The host calls that belong to the boot, in order.
std::vector<std::string> bootCalls(const AppRun& run) {
    static const std::vector<std::string> kept = {
        "JniAndroid_M_Authority", "JniAndroidInit",     "JniGetPackageName",        "JniGetMemberID",
        "JniGetVersion",          "JniShowAlertDialog", "JniAdmobInterstitialLoad", "JniAppExit",
    };
    std::vector<std::string> out;
    for (const std::string& m : run.methods("out"))
        if (std::find(kept.begin(), kept.end(), m) != kept.end())
            out.push_back(m);
    return out;
}

const Json::Value* firstCall(const AppRun& run, const std::string& method) {
    for (const Json::Value& call : run.calls)
        if (call["method"].asString() == method)
            return &call;
    return nullptr;
}

// The first alert of the run is the boot's failure alert, and it is the only one before the
// main menu's start popups (`total` counts those too).
void expectFailureAlert(const AppRun& run, int total = 1) {
    ASSERT_EQ(run.count("JniShowAlertDialog"), total) << run.output;
    const Json::Value& args = (*firstCall(run, "JniShowAlertDialog"))["args"];
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0].asString(), "오류");
    EXPECT_EQ(args[1].asString(),
              "내 정보를 가져오는데 실패 하였습니다.\n인터넷 연결을 확인해 주세요.\n재시도 하시겠습니까?");
    EXPECT_EQ(args[2].asString(), "재시도");
    EXPECT_EQ(args[3].asString(), "종료");
    EXPECT_EQ(args[4].asInt(), 0);
}

// The frame of the first state after the start with the spinner hidden, or -1.
int spinnerHiddenFrame(const AppRun& run) {
    for (const Json::Value& state : run.states)
        if (state.isMember("spinner") && !state["spinner"].asBool())
            return state["frame"].asInt();
    return -1;
}

class BootSequence : public ::testing::Test {
protected:
    void SetUp() override {
        serverProcess = std::make_unique<ReferenceServer>(serverOptions());
        ASSERT_TRUE(server().running()) << server().error();
        recordingRelay = std::make_unique<RecordingRelay>(server().port());
        ASSERT_TRUE(relay().running());
    }

    virtual ReferenceServer::Options serverOptions() const { return {}; }
    ReferenceServer& server() { return *serverProcess; }
    const RecordingRelay& relay() const { return *recordingRelay; }

    AppRun run(AppRunOptions options) {
        options.baseUrl = relay().baseUrl();
        AppRun result = sorvane::test::runApp(options);
        EXPECT_TRUE(result.started) << result.output;
        return result;
    }

    AppRun runToMainMenu(const char* scenario = "[]") {
        AppRunOptions options;
        options.scenario = scenario;
        options.finishOnLayerTag = kMainMenuLayer;
        return run(options);
    }

    // The POSTs the server saw, without the picture downloads of the main menu.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const std::string& path : relay().paths())
            if (path.rfind("files/", 0) != 0)
                out.push_back(path);
        return out;
    }

private:
    std::unique_ptr<ReferenceServer> serverProcess;
    // Passes replies on as fast as they come: each reply of the chain is handled in a frame of its
    // own anyway (a request sent while a reply is handled can be answered at the next frame at the
    // earliest), and the probe records every frame.
    std::unique_ptr<RecordingRelay> recordingRelay;
};

TEST_F(BootSequence, SixRequestsInOrderThenTheMainMenu) {
    const AppRun run = runToMainMenu();

    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(requests(), ElementsAreArray(kChain));
    // The first main menu of the run opens with the catalogue's notice and update alerts.
    EXPECT_THAT(bootCalls(run), ElementsAre("JniAndroid_M_Authority", "JniAndroidInit", "JniGetPackageName",
                                            "JniGetMemberID", "JniGetVersion", "JniAdmobInterstitialLoad",
                                            "JniShowAlertDialog", "JniShowAlertDialog"));
    const Json::Value* menu = run.firstWithLayer(kMainMenuLayer);
    ASSERT_NE(menu, nullptr) << run.output;
    ASSERT_EQ(run.count("JniShowAlertDialog"), 2);
    EXPECT_EQ((*firstCall(run, "JniShowAlertDialog"))["args"][0].asString(), "공지사항");
    // The switch is queued only after the worker's preload, which reports nothing unless a sound fails.
    EXPECT_THAT(run.output, Not(HasSubstr("audio: cannot load")));
    EXPECT_TRUE(run.screenshotIsPng);
}

TEST_F(BootSequence, BarFillsOneSixthPerStepAndIsFullBeforeTheMainMenu) {
    const AppRun run = runToMainMenu();

    ASSERT_TRUE(run.finished) << run.output;
    // Before the host starts the sequence: the loading layer, an empty bar, the spinner hidden.
    ASSERT_FALSE(run.initial.isNull()) << run.output;
    ASSERT_EQ(run.initial["layers"].size(), 1u);
    EXPECT_EQ(run.initial["layers"][0].asInt(), kLoadingLayer);
    EXPECT_EQ(run.initial["percentage"].asInt(), 0);
    EXPECT_FALSE(run.initial["spinner"].asBool());
    // The first frame draws that screen; the host starts the sequence after it.
    EXPECT_EQ(run.first["layers"], run.initial["layers"]);
    EXPECT_EQ(run.first["percentage"].asInt(), 0);
    EXPECT_FALSE(run.first["spinner"].asBool());
    ASSERT_NE(firstCall(run, "NativeJniEngineStart"), nullptr);
    EXPECT_EQ((*firstCall(run, "NativeJniEngineStart"))["frames"].asInt(), 1);
    EXPECT_THAT(run.percentages(), ElementsAre(0, 16, 33, 50, 66, 83, 100));
    // Every loading frame before the menu shows the turning spinner.
    int lastLoadingFrame = -1, fullFrame = -1;
    for (const Json::Value& state : run.states) {
        if (!state.isMember("percentage"))
            continue;
        EXPECT_TRUE(state["spinner"].asBool()) << state.toStyledString();
        lastLoadingFrame = state["frame"].asInt();
        if (fullFrame < 0 && state["percentage"].asInt() == 100)
            fullFrame = lastLoadingFrame;
    }
    const Json::Value* menu = run.firstWithLayer(kMainMenuLayer);
    ASSERT_NE(menu, nullptr) << run.output;
    ASSERT_GT(fullFrame, 0);
    EXPECT_LT(fullFrame, (*menu)["frame"].asInt());
    EXPECT_FALSE(menu->isMember("percentage")); // the loading layer is gone
}

TEST_F(BootSequence, NoReplyAtTheFifthRequestRetriesTheWholeChain) {
    ASSERT_TRUE(server().failNext("AppsADS/AppsADS.jsp", "drop"));
    const AppRun run = runToMainMenu(kRetryOnce);

    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectFailureAlert(run, 3); // then the main menu's notice and update alerts
    std::vector<std::string> expected = firstRequests(5);
    for (const std::string& path : kChain)
        expected.push_back(path);
    EXPECT_THAT(requests(), ElementsAreArray(expected));
    EXPECT_EQ(run.count("NativeJniAlertDialogDone"), 1);
    // Frozen at four steps with the spinner hidden while the alert is up, then back to empty.
    EXPECT_THAT(run.percentages(), ElementsAreArray(concat(barUpTo(4), barUpTo(6))));
    size_t hidden = 0;
    while (hidden < run.states.size() && run.states[hidden].get("spinner", true).asBool())
        ++hidden;
    ASSERT_LT(hidden, run.states.size()) << "the spinner never hid";
    EXPECT_EQ(run.states[hidden]["percentage"].asInt(), 66);
    size_t shown = hidden;
    while (shown < run.states.size() && !run.states[shown].get("spinner", true).asBool())
        ++shown;
    ASSERT_LT(shown, run.states.size());
    EXPECT_EQ(run.states[shown]["percentage"].asInt(), 0);
    EXPECT_TRUE(run.states[shown]["spinner"].asBool());
    // The identity strings were cached on the first pass; the host is asked to init again.
    EXPECT_THAT(bootCalls(run),
                ElementsAre("JniAndroid_M_Authority", "JniAndroidInit", "JniGetPackageName", "JniGetMemberID",
                            "JniGetVersion", "JniShowAlertDialog", "JniAndroidInit",
                            "JniAdmobInterstitialLoad", "JniShowAlertDialog", "JniShowAlertDialog"));
    EXPECT_NE(run.firstWithLayer(kMainMenuLayer), nullptr) << run.output;
}

// A catalogue that announces no recommended apps: the chain still asks for the list.
class NoRecommendedApps : public BootSequence {
protected:
    ReferenceServer::Options serverOptions() const override {
        const std::string seed = ::testing::TempDir() + "boot-seed-no-apps.json";
        std::ifstream in(SE_SOURCE_DIR "/server/seed/seed.json");
        Json::Value root;
        in >> root;
        root["AppsNum"] = 0;
        std::ofstream(seed) << root;
        ReferenceServer::Options options;
        options.seedPath = seed;
        options.extraArgs = {"--images", SE_SOURCE_DIR "/server/seed/images"};
        return options;
    }
};

TEST_F(NoRecommendedApps, ListIsFetchedAnyway) {
    ASSERT_THAT(server().post("Apps/AppsNum.jsp", "").body, HasSubstr("\"AppsNum\":0"));
    const AppRun run = runToMainMenu();

    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_THAT(requests(), ElementsAreArray(kChain));
    EXPECT_NE(run.firstWithLayer(kMainMenuLayer), nullptr) << run.output;
}

// A server that answers with a result other than success stops the chain at that step, quietly.
class RefusedStep : public BootSequence, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int kFramesAfterIdle = 30;
};

TEST_P(RefusedStep, LoadingScreenStaysWithoutAlert) {
    const int step = GetParam(); // 1 to 6
    ASSERT_TRUE(server().failNext(kChain[static_cast<size_t>(step - 1)], "result", 0));
    AppRunOptions options;
    options.finishFramesAfterIdle = kFramesAfterIdle;
    options.scenario = kRetryOnce; // unused: no alert may show
    options.screenshot = false;
    const AppRun run = this->run(options);

    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The refused reply has been handled before anything below is checked for being absent.
    ASSERT_EQ(run.end["reason"].asString(), "idle") << run.output;
    EXPECT_THAT(requests(), ElementsAreArray(firstRequests(static_cast<size_t>(step))));
    EXPECT_EQ(run.count("JniShowAlertDialog"), 0);
    EXPECT_EQ(run.count("JniAdmobInterstitialLoad"), 0);
    EXPECT_EQ(run.firstWithLayer(kMainMenuLayer), nullptr);
    EXPECT_THAT(run.percentages(), ElementsAreArray(barUpTo(step - 1)));
    ASSERT_FALSE(run.states.empty());
    const Json::Value& last = run.states.back();
    ASSERT_EQ(last["layers"].size(), 1u);
    EXPECT_EQ(last["layers"][0].asInt(), kLoadingLayer);
    EXPECT_TRUE(last["spinner"].asBool());
    // The screen stayed so for the frames drawn after the reply, not just up to its end.
    EXPECT_LE(last["frame"].asInt(), run.end["idleFrame"].asInt());
    EXPECT_GE(run.end["frames"].asInt(), run.end["idleFrame"].asInt() + kFramesAfterIdle);
}

INSTANTIATE_TEST_SUITE_P(EachStep, RefusedStep, ::testing::Range(1, 7),
                         [](const auto& caseInfo) { return "Step" + std::to_string(caseInfo.param); });

// Exit in the failure alert ends the engine without asking the host to exit.
struct ExitCase {
    const char* name;
    const char* path; // the request that fails, or null
    const char* mode;
    const char* extraConfig;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitFromFailure : public BootSequence, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitFromFailure, EndsTheRunByItself) {
    const ExitCase& c = GetParam();
    if (c.path) {
        ASSERT_TRUE(server().failNext(c.path, c.mode));
    }
    AppRunOptions options;
    options.scenario = kExitOnce;
    options.extraConfig = c.extraConfig;
    options.screenshot = false;
    const AppRun run = this->run(options);

    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectFailureAlert(run);
    EXPECT_EQ(run.count("NativeJniAlertDialogCancel"), 1);
    EXPECT_EQ(run.count("JniAppExit"), 0);
    EXPECT_EQ(run.firstWithLayer(kMainMenuLayer), nullptr);
    // The spinner hid with the alert; the run ended at the frame after the answer, not at its bound.
    ASSERT_GT(spinnerHiddenFrame(run), 0) << run.output;
    const Json::Value* cancel = firstCall(run, "NativeJniAlertDialogCancel");
    ASSERT_NE(cancel, nullptr) << run.output;
    ASSERT_TRUE(run.end.isMember("frames")) << run.output;
    EXPECT_FALSE(run.end.isMember("reason"));
    EXPECT_LE(run.end["frames"].asInt(), (*cancel)["frames"].asInt() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExitFromFailure,
    ::testing::Values(ExitCase{"DropAtFirstRequest", "Apps/AppsNum.jsp", "drop", ""},
                      ExitCase{"Http500AtLastRequest", "AppsADS/AppsADSDialog.jsp", "http500", ""},
                      ExitCase{"HostRefusesInit", nullptr, nullptr, "\"androidInit\": false"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
