// Offer-wall credits that a dead server, or a crash of the app while the reply was on its way,
// would have lost: the real app (launcher, VM, probe host) against the reference server, killed
// for real, then started again on the same writable folder.
#include "AppRun.h"
#include "RecordingRelay.h"
#include "ReferenceServer.h"

#include "net/QKBase64.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using sorvane::test::AppRun;
using sorvane::test::AppRunOptions;
using sorvane::test::RecordingRelay;
using sorvane::test::ReferenceServer;

namespace {

namespace fs = std::filesystem;

constexpr const char* kMember = "credit-member";
constexpr const char* kCreditPath = "Sorvane/SorvaneUpdateCoin.jsp";
constexpr int kStartCoins = 300;
constexpr int kFramesAfterIdle = 3;

// Credits left in the outbox file, read as another program would after the app has gone.
int pendingCredits(const fs::path& writable) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2((writable / "OfferCredits.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM credits", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

// The alert texts the app asked the host for, in order.
std::vector<std::string> alertMessages(const AppRun& run) {
    std::vector<std::string> out;
    for (const Json::Value& call : run.calls)
        if (call["method"].asString() == "JniShowAlertDialog")
            out.push_back(call["args"][1].asString());
    return out;
}

std::vector<std::string> creditAlerts(const AppRun& run) {
    std::vector<std::string> out;
    for (const std::string& text : alertMessages(run))
        if (text.find("코인 획득.") != std::string::npos)
            out.push_back(text);
    return out;
}

class CreditRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(install.path().empty());
        fs::create_directories(writable);
        ReferenceServer::Options options;
        options.startCoins = kStartCoins;
        options.control = false;
        server.emplace(options);
        ASSERT_TRUE(server->running()) << server->error();
    }

    // A run of the app on the install's writable folder; it ends a few frames after the app
    // waits for no reply (after the reported credits' exchanges, when there are any).
    AppRun run(const std::string& baseUrl, const std::string& credits = "",
               std::function<void(int)> onStarted = {}) {
        AppRunOptions options;
        options.baseUrl = baseUrl;
        options.writablePath = writable.string();
        options.extraConfig = std::string("\"memberId\": \"") + kMember + "\"";
        options.credits = credits;
        options.finishFramesAfterIdle = kFramesAfterIdle;
        options.screenshot = false;
        options.onStarted = std::move(onStarted);
        AppRun result = sorvane::test::runApp(options);
        EXPECT_TRUE(result.started) << result.output;
        return result;
    }

    // The member's balance on the server, as the app's MemberInfo request reads it.
    int balance() {
        const std::string body = "MemberID=" + QKBase64::getInstance()->Base64Encode(kMember) + "&Version=1";
        const ReferenceServer::Reply reply = server->post("Sorvane/SorvaneMemberInfo.jsp", body);
        Json::Value root;
        if (reply.status != 200 || !Json::Reader().parse(reply.body, root) || root["result"].asInt() != 1)
            return -1;
        return root["Coin"].asInt();
    }

    sorvane::test::TempDir install{"sorvane-credits-"};
    const fs::path writable = install.path() / "writable";
    std::optional<ReferenceServer> server;
};

constexpr const char* kOneCredit = R"([{"coin": 30, "message": "오퍼월 적립"}])";

TEST_F(CreditRecovery, ServerKilledBeforeApplyingACreditGetsItOnceAtTheNextStart) {
    RecordingRelay relay(server->port());
    ASSERT_TRUE(relay.running());
    const pid_t serverPid = server->pid();
    // The credit reaches a server that is gone: killed, and dead, before it is passed on.
    relay.onRequest([serverPid](const std::string& path) {
        if (path == kCreditPath && ::kill(serverPid, SIGKILL) == 0) {
            siginfo_t info{};
            waitid(P_PID, static_cast<id_t>(serverPid), &info, WEXITED | WNOWAIT);
        }
        return RecordingRelay::Action::Pass;
    });
    const AppRun first = run(relay.baseUrl(), kOneCredit);
    ASSERT_FALSE(first.creditsReport.isNull()) << first.output;
    ASSERT_EQ(first.end["reason"].asString(), "idle") << first.output;
    EXPECT_TRUE(creditAlerts(first).empty()) << "a failed credit is not announced";
    EXPECT_EQ(pendingCredits(writable), 1);

    ASSERT_TRUE(server->restart()) << server->error();
    const AppRun second = run(server->baseUrl());
    ASSERT_EQ(second.end["reason"].asString(), "idle") << second.output;
    EXPECT_EQ(creditAlerts(second), std::vector<std::string>{"오퍼월 적립\n30코인 획득."});
    EXPECT_EQ(balance(), kStartCoins + 30);
    EXPECT_EQ(pendingCredits(writable), 0);
}

TEST_F(CreditRecovery, AppKilledWhileTheReplyIsHeldGetsTheCreditOnceAtTheNextStart) {
    RecordingRelay relay(server->port());
    ASSERT_TRUE(relay.running());
    std::atomic<int> appPid{0};
    // The server applies the credit and answers; the answer never reaches the app, which dies.
    relay.onRequest(
        [](const std::string& path) {
            return path == kCreditPath ? RecordingRelay::Action::HoldReply : RecordingRelay::Action::Pass;
        },
        [&appPid] { ::kill(appPid.load(), SIGKILL); });
    const AppRun first = run(relay.baseUrl(), kOneCredit, [&appPid](int pid) { appPid = pid; });
    EXPECT_TRUE(first.end.isNull()) << "killed, not ended: " << first.output;
    ASSERT_EQ(relay.paths().back(), kCreditPath);
    EXPECT_EQ(pendingCredits(writable), 1) << "written before it was sent";
    EXPECT_EQ(balance(), kStartCoins + 30) << "the server had applied it";

    const AppRun second = run(server->baseUrl());
    ASSERT_EQ(second.end["reason"].asString(), "idle") << second.output;
    EXPECT_EQ(creditAlerts(second), std::vector<std::string>{"오퍼월 적립\n30코인 획득."});
    EXPECT_EQ(balance(), kStartCoins + 30) << "applied once";
    EXPECT_EQ(pendingCredits(writable), 0);
}

TEST_F(CreditRecovery, TwoCreditsInFlightShowTwoAlertsEachWithItsOwnTextAndAmount) {
    const AppRun run2 =
        run(server->baseUrl(),
            R"([{"coin": 30, "message": "오퍼월 적립"}, {"coin": 10, "message": "동영상 광고 적립"}])");
    ASSERT_FALSE(run2.creditsReport.isNull()) << run2.output;
    ASSERT_EQ(run2.end["reason"].asString(), "idle") << run2.output;
    EXPECT_EQ(creditAlerts(run2),
              (std::vector<std::string>{"오퍼월 적립\n30코인 획득.", "동영상 광고 적립\n10코인 획득."}));
    EXPECT_EQ(balance(), kStartCoins + 40);
    EXPECT_EQ(pendingCredits(writable), 0);
}

} // namespace
