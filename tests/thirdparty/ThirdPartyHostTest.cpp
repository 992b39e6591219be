#include "ChildProcess.h"
#include "ReferenceServer.h"
#include "TempDir.h"
#include "TestFiles.h"

#include "protocol/QKBase64.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using sorvane::test::ChildOptions;
using sorvane::test::ChildProcess;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

size_t indexOf(const std::vector<std::string>& calls, const std::string& call, size_t from = 0) {
    const auto it = std::find(calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())),
                              calls.end(), call);
    return static_cast<size_t>(it - calls.begin());
}

// A host class of someone else's, given to the launcher with --classpath and --host-class, drives
// the whole library against the reference server: start, a failed start answered with Retry, the
// main menu, an offer-wall credit, a screenshot and the back key that ends the app.
TEST(ThirdPartyHostTest, DrivesTheLibraryFromStartToExit) {
    sorvane::test::TempDir temp("sorvane-third-party-");
    // This host answers no start popup: with the image notice off, back on the main menu ends the app.
    const fs::path seed = temp.path() / "seed.json";
    {
        std::ifstream in(SE_SOURCE_DIR "/server/seed/seed.json");
        Json::Value root;
        in >> root;
        root["start"]["IsShow"] = 0;
        std::ofstream(seed) << root;
    }
    sorvane::test::ReferenceServer::Options serverOptions;
    serverOptions.seedPath = seed.string();
    serverOptions.extraArgs = {"--images", SE_SOURCE_DIR "/server/seed/images"};
    sorvane::test::ReferenceServer server(serverOptions);
    ASSERT_TRUE(server.running()) << server.error();
    ASSERT_TRUE(server.failNext("Sorvane/SorvaneMemberInfo.jsp", "drop"));

    const fs::path config = temp.path() / "config.json";
    std::ofstream(config) << R"({"baseUrl":")" << server.baseUrl() << R"(","writablePath":")"
                          << (temp.path() / "data").string() << R"(/"})";
    const fs::path calls = temp.path() / "calls.txt";

    ChildOptions options;
    options.args = {SORVANE_LAUNCHER,     "--headless",    "--classpath",
                    THIRD_PARTY_HOST_JAR, "--host-class",  "org.example.thirdparty.ThirdPartyHost",
                    "--config",           config.string(), "--call-log",
                    calls.string(),       "--max-seconds", "30"};
    options.stdoutPath = (temp.path() / "output.txt").string();
    options.stderrToStdout = true;
    options.environment = sorvane::test::environmentWithout({"SORVANE_", "SDL_AUDIODRIVER="});
    options.environment->push_back("SDL_AUDIODRIVER=dummy");
    ChildProcess launcher(options);
    ASSERT_TRUE(launcher.started()) << launcher.error();
    const auto exit = launcher.waitOrKill(std::chrono::seconds(90));
    const std::string output = sorvane::test::readFile(options.stdoutPath);
    ASSERT_TRUE(exit.code.has_value()) << output;
    EXPECT_EQ(*exit.code, 0) << output;

    const std::vector<std::string> log = lines(sorvane::test::readFile(calls));
    std::ostringstream all;
    for (const std::string& l : log)
        all << l << "\n";
    SCOPED_TRACE(all.str());

    // Start, then the failed member request's alert, answered with Retry.
    const size_t authority = indexOf(log, "JniAndroid_M_Authority");
    const size_t firstFrame = indexOf(log, "first frame");
    const size_t init = indexOf(log, "JniAndroidInit");
    const size_t alert = indexOf(
        log, "JniShowAlertDialog|오류|내 정보를 가져오는데 실패 하였습니다.\\n인터넷 연결을 확인해 주세요.\\n"
             "재시도 하시겠습니까?|재시도|종료|0");
    ASSERT_LT(alert, log.size());
    EXPECT_LT(authority, firstFrame);
    EXPECT_LT(firstFrame, init);
    EXPECT_LT(init, alert);
    EXPECT_LT(indexOf(log, "JniGetPackageName"), alert);
    EXPECT_LT(indexOf(log, "JniGetMemberID"), alert);
    const size_t retried = indexOf(log, "JniAndroidInit", alert);
    EXPECT_LT(retried, log.size()) << "Retry runs the chain again from its first step";

    // The main menu, the credit and its alert, then back on the main menu ends the app.
    const size_t menu = indexOf(log, "JniAdmobInterstitialLoad", retried);
    const size_t credit = indexOf(log, "JniShowAlertDialog||테스트 적립\\n30코인 획득.|확인||0", menu);
    const size_t exitCall = indexOf(log, "JniAppExit", credit);
    ASSERT_LT(menu, log.size());
    ASSERT_LT(credit, log.size());
    ASSERT_LT(exitCall, log.size());
    EXPECT_TRUE(sorvane::test::isPng(calls.string() + ".png"));

    // The server credited the coins to the member the host named.
    QKBase64* codec = QKBase64::getInstance();
    const auto reply = server.post("Sorvane/SorvaneMemberInfo.jsp",
                                   "MemberID=" + codec->Base64Encode("third-party-member") + "&Version=7");
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(reply.body, root)) << reply.body;
    EXPECT_EQ(root["Coin"].asInt(), 300 + 30);
}

} // namespace
