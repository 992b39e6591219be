#include "ShellTestSupport.h"

#include "net/ServerConfig.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A content server that credits every offer-wall report: enough to carry the host's message
// through the credit and back out in the host alert.
class CreditServer {
public:
    CreditServer() {
        m_server.Post(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++m_requests;
            res.set_content(R"({"result":1,"Coin":330})", "application/json");
        });
        m_server.set_keep_alive_max_count(1); // no idle connection to wait for at stop
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~CreditServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int requests() const { return m_requests; }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_requests{0};
};

class OfferCoinTest : public ShellTest {
protected:
    void TearDown() override {
        ServerConfig::resetToDefaults();
        ShellTest::TearDown();
    }

    // Steps frames (which deliver HTTP replies) until the host was asked for an alert; bounded.
    static bool frameUntilAlert() {
        for (int i = 0; i < 500; ++i) {
            se::Director::getInstance().stepFrame(0.016f);
            if (host::count("JniShowAlertDialog") > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(OfferCoinTest, KoreanMessageOfACoinReportComesBackInTheCreditAlert) {
    CreditServer server;
    ASSERT_TRUE(ServerConfig::setBaseUrl(server.baseUrl()));
    installPlainView();
    host::setAnswers("JniGetMemberID", {"member-1"});
    // Before any offer was opened: the report alone creates the handler and credits the coins.
    host::callNative("reportKoreanCoins", "(I)V", 30);
    ASSERT_TRUE(frameUntilAlert());
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(host::lastStringArgIs(1, "KOREAN_CREDIT")) << "message, line break, then the coins";
}

} // namespace
