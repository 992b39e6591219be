/*
 * Talks to real server processes over HTTP and checks how they keep members' coins: purchases at
 * 100 each, credits, credits named by an id, and what outlives a restart or a kill. The fixture's
 * tests share one server per suite, so they work on members named after the running test; the
 * plain tests start servers of their own. A coin test asks for the member's info first, which
 * gives the starting balance, then compares the replies and later info requests with sums worked
 * out in advance. Racing tests join their threads before they read the totals.
 */
#include "RawHttp.h"
#include "ServerTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace sorvane::test {
namespace {

struct TypeFlag {
    int type;
    const char* flag;
};

// Both halves are written out because the flag does not follow from the digits by one rule: 17 is
// 1_7, but 111 is 1_11. The race with 250 coins relies on there being eight entries.
const TypeFlag kTypes[] = {{17, "LockStatusType_1_7"}, {111, "LockStatusType_1_11"},
                           {21, "LockStatusType_2_1"}, {28, "LockStatusType_2_8"},
                           {29, "LockStatusType_2_9"}, {40, "LockStatusType_4_0"},
                           {45, "LockStatusType_4_5"}, {47, "LockStatusType_4_7"}};

// Adds up the flags, which works as a count because each is 0 or 1. A field absent from the reply
// reads as 0 in JsonCpp, so a count of 0 alone does not prove that the flags were sent.
int unlockedCount(const JsonReply& info) {
    int count = 0;
    for (const TypeFlag& t : kTypes)
        count += info.body[t.flag].asInt();
    return count;
}

// GoogleTest calls the suite hooks once for each suite built on this fixture, one suite after
// another, so the static pointer holds one server at a time. Balances stay on that server from
// test to test.
class ServerCoinsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ReferenceServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // A fatal failure here skips the test body, so a server that did not start is reported with
    // its own error instead of a row of failed requests.
    void SetUp() override { ASSERT_TRUE(server->running()) << server->error(); }
    // Gives names such as "CreditsAddToTheBalance-a", which keeps tests on the shared server out
    // of each other's balances. Call it only while a test runs, as there is no current test info
    // otherwise.
    static std::string member(const std::string& suffix) {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + suffix;
    }
    static ReferenceServer* server;
};

ReferenceServer* ServerCoinsTest::server = nullptr;

class ServerPurchaseTypeTest : public ServerCoinsTest, public ::testing::WithParamInterface<TypeFlag> {};

TEST_P(ServerPurchaseTypeTest, UnlocksExactlyItsFlagFor100Coins) {
    const TypeFlag& t = GetParam();
    const std::string buyer = member(std::to_string(t.type));
    const JsonReply before = memberInfo(*server, buyer);
    ASSERT_EQ(before.result(), 1);
    EXPECT_EQ(before.body["Coin"], 300);
    // Starting from no flags at all, whatever is set further down can only come from the purchase.
    EXPECT_EQ(unlockedCount(before), 0);

    const JsonReply bought = purchase(*server, buyer, t.type);
    ASSERT_EQ(bought.result(), 1);
    EXPECT_EQ(bought.body["Coin"], 200);
    EXPECT_EQ(bought.body["Type"], t.type);

    const JsonReply after = memberInfo(*server, buyer);
    EXPECT_EQ(after.body["Coin"], 200);
    EXPECT_EQ(after.body[t.flag], 1);
    // Together with the line above, this rules out that the purchase also unlocked a second item.
    EXPECT_EQ(unlockedCount(after), 1);
}

// The flags serve as test names because they are unique and hold only letters, digits and
// underscores; GoogleTest rejects duplicates and other characters.
INSTANTIATE_TEST_SUITE_P(Types, ServerPurchaseTypeTest, ::testing::ValuesIn(kTypes),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.flag); });

TEST_F(ServerCoinsTest, ShortBalanceAnswersMinus100AndChangesNothing) {
    const std::string buyer = member("a");
    ASSERT_EQ(memberInfo(*server, buyer).result(), 1);
    EXPECT_EQ(purchase(*server, buyer, 17).body["Coin"], 200);
    EXPECT_EQ(purchase(*server, buyer, 21).body["Coin"], 100);
    EXPECT_EQ(purchase(*server, buyer, 28).body["Coin"], 0);
    const JsonReply refused = purchase(*server, buyer, 29);
    // A refusal for lack of coins is still an HTTP success; only the result code in the body tells
    // it apart.
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.result(), -100);
    const JsonReply info = memberInfo(*server, buyer);
    EXPECT_EQ(info.body["Coin"], 0);
    EXPECT_EQ(info.body["LockStatusType_2_9"], 0);
    EXPECT_EQ(unlockedCount(info), 3);
}

TEST_F(ServerCoinsTest, BuyingAnOwnedItemDoesNotChargeAgain) {
    const std::string buyer = member("a");
    ASSERT_EQ(memberInfo(*server, buyer).result(), 1);
    ASSERT_EQ(purchase(*server, buyer, 111).body["Coin"], 200);
    for (int i = 0; i < 3; ++i) {
        const JsonReply again = purchase(*server, buyer, 111);
        EXPECT_EQ(again.result(), 1);
        EXPECT_EQ(again.body["Coin"], 200);
        EXPECT_EQ(again.body["Type"], 111);
    }
    // The replies could repeat 200 while the stored balance went down, so the balance is asked for
    // once more.
    EXPECT_EQ(memberInfo(*server, buyer).body["Coin"], 200);
}

TEST_F(ServerCoinsTest, OwnedItemIsConfirmedEvenWithAnEmptyBalance) {
    const std::string buyer = member("a");
    ASSERT_EQ(memberInfo(*server, buyer).result(), 1);
    for (int type : {17, 21, 28})
        ASSERT_EQ(purchase(*server, buyer, type).result(), 1);
    // The three purchases used up all 300 coins. An item not yet owned would now get -100, so a
    // result of 1 shows that ownership counts before the balance does.
    const JsonReply again = purchase(*server, buyer, 21);
    EXPECT_EQ(again.result(), 1);
    EXPECT_EQ(again.body["Coin"], 0);
}

TEST_F(ServerCoinsTest, UnknownTypeIsRefusedWithoutCharge) {
    const std::string buyer = member("a");
    ASSERT_EQ(memberInfo(*server, buyer).result(), 1);
    // Several of these are near misses: 11 and 1111 resemble 111, and 30 follows 29. A lookup by
    // prefix or by range would let one through.
    for (int type : {0, 1, 11, 30, 99, 1111}) {
        const JsonReply refused = purchase(*server, buyer, type);
        EXPECT_NE(refused.result(), 1) << type;
        EXPECT_FALSE(refused.body.isMember("Type")) << type;
    }
    EXPECT_EQ(memberInfo(*server, buyer).body["Coin"], 300);
}

TEST_F(ServerCoinsTest, CreditsAddToTheBalance) {
    const std::string earner = member("a");
    ASSERT_EQ(memberInfo(*server, earner).result(), 1);
    const JsonReply first = credit(*server, earner, 30);
    EXPECT_EQ(first.result(), 1);
    EXPECT_EQ(first.body["Coin"], 330);
    EXPECT_EQ(credit(*server, earner, 1).body["Coin"], 331);
    EXPECT_EQ(memberInfo(*server, earner).body["Coin"], 331);
    // Credited coins can be spent like the first ones: 300 + 30 + 1 - 100 = 231.
    EXPECT_EQ(purchase(*server, earner, 40).body["Coin"], 231);
}

TEST_F(ServerCoinsTest, CreditNeverOverflowsTheBalance) {
    const std::string earner = member("a");
    ASSERT_EQ(memberInfo(*server, earner).result(), 1);
    // Fills the balance to exactly the largest 32-bit signed value, which must still be accepted.
    // The single coin after it is then the smallest credit that would overflow.
    ASSERT_EQ(credit(*server, earner, 2147483647 - 300).body["Coin"], 2147483647);
    const JsonReply refused = credit(*server, earner, 1);
    EXPECT_NE(refused.result(), 1);
    EXPECT_EQ(memberInfo(*server, earner).body["Coin"], 2147483647);
}

TEST_F(ServerCoinsTest, NamedCreditIsMadeOnceAndARepeatGetsTheFirstAnswer) {
    const std::string earner = member("a"), other = member("b");
    ASSERT_EQ(memberInfo(*server, earner).result(), 1);
    ASSERT_EQ(memberInfo(*server, other).result(), 1);
    const std::string id = "0123456789abcdef0123456789ABCDEF";
    const JsonReply first = namedCredit(*server, earner, 30, id);
    ASSERT_EQ(first.result(), 1);
    EXPECT_EQ(first.body["Coin"], 330);
    EXPECT_EQ(credit(*server, earner, 5).body["Coin"], 335) << "a credit without id is made as before";
    // The second round sends the same id with another amount. It still gets 330, so the id alone
    // decides what counts as a repeat.
    for (int amount : {30, 31}) {
        const JsonReply repeat = namedCredit(*server, earner, amount, id);
        EXPECT_EQ(repeat.status, 200);
        EXPECT_EQ(repeat.result(), 1);
        EXPECT_EQ(repeat.body["Coin"], 330) << "the first answer, not today's balance";
    }
    EXPECT_EQ(memberInfo(*server, earner).body["Coin"], 335);
    EXPECT_EQ(namedCredit(*server, other, 7, id).body["Coin"], 307) << "ids are the member's own";
    // The edges of what an id may be.
    for (const std::string& edge : {std::string("x"), std::string(64, 'z'), std::string("_-Az09")})
        EXPECT_EQ(namedCredit(*server, other, 1, edge).result(), 1) << edge;
    // 307 plus one coin for each of the three edge ids.
    EXPECT_EQ(memberInfo(*server, other).body["Coin"], 310);
}

TEST_F(ServerCoinsTest, RefusedNamedCreditStaysRefused) {
    const std::string earner = member("a");
    ASSERT_EQ(memberInfo(*server, earner).result(), 1);
    // With 300 coins this credit would end 100 above the limit. After a purchase the balance is
    // 200, and the same amount lands exactly on 2147483647.
    const int tooMuch = 2147483647 - 200;
    EXPECT_EQ(namedCredit(*server, earner, tooMuch, "limit-1").result(), -7);
    ASSERT_EQ(purchase(*server, earner, 17).body["Coin"], 200);
    const JsonReply repeat = namedCredit(*server, earner, tooMuch, "limit-1");
    EXPECT_EQ(repeat.result(), -7) << "a repeat gets the first answer although it would fit now";
    EXPECT_FALSE(repeat.body.isMember("Coin"));
    // The same amount under a fresh id goes through, so it was the remembered answer that held
    // back the repeat, not the balance.
    EXPECT_EQ(namedCredit(*server, earner, tooMuch, "limit-2").body["Coin"], 2147483647);
}

// One id sent from many threads at once: made once, every answer the same.
TEST_F(ServerCoinsTest, RacingRepeatsOfANamedCreditMakeItOnce) {
    const std::string earner = member("a");
    ASSERT_EQ(memberInfo(*server, earner).result(), 1);
    // Each round uses a new id and adds 11 once, so its ten replies all carry 311, then 322, then
    // 333.
    for (int round = 0; round < 3; ++round) {
        const std::string id = "race-" + std::to_string(round);
        std::vector<JsonReply> replies(10);
        std::vector<std::thread> threads;
        // Each thread writes only its own element. The vector has its full size beforehand and is
        // not resized, so the captured references stay valid until the join.
        for (JsonReply& reply : replies)
            threads.emplace_back([&] { reply = namedCredit(*server, earner, 11, id); });
        for (auto& thread : threads)
            thread.join();
        for (const JsonReply& reply : replies) {
            EXPECT_EQ(reply.result(), 1);
            EXPECT_EQ(reply.body["Coin"], 300 + 11 * (round + 1));
        }
    }
    EXPECT_EQ(memberInfo(*server, earner).body["Coin"], 333);
}

// Purchases and credits from many threads at once, for one member.
TEST_F(ServerCoinsTest, RacedPurchasesAndCreditsKeepTheBooksBalanced) {
    const std::string buyer = member("a");
    ASSERT_EQ(memberInfo(*server, buyer).result(), 1);
    constexpr int kThreads = 12;
    std::atomic<long long> credited{0};
    std::atomic<int> negativeSeen{0}, unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A fixed seed per thread gives each its own shuffled order, the same from run to run
            // with the same library; only the interleaving varies.
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
            std::vector<TypeFlag> order(std::begin(kTypes), std::end(kTypes));
            std::shuffle(order.begin(), order.end(), random);
            for (size_t i = 0; i < order.size(); ++i) {
                // True for i = 0, 3 and 6, so each thread sends three credits between its eight
                // purchases. Over all twelve threads that makes 3 * (10 + ... + 21) = 558 coins.
                if (i % 3 == 0) {
                    const int amount = 10 + t;
                    const JsonReply c = credit(*server, buyer, amount);
                    if (c.result() == 1)
                        credited += amount;
                    else
                        ++unexpected;
                }
                const JsonReply p = purchase(*server, buyer, order[i].type);
                // Being short of coins is a fair outcome here, as it depends on which credits came
                // in first.
                if (p.result() == 1 || p.result() == -100) {
                    if (p.body["Coin"].asInt() < 0)
                        ++negativeSeen;
                } else {
                    ++unexpected;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(negativeSeen.load(), 0);
    const JsonReply info = memberInfo(*server, buyer);
    ASSERT_EQ(info.result(), 1);
    // The number of items bought depends on timing, so it is read back from the flags. If all
    // eight went through, 300 + 558 - 800 leaves 58; an item charged twice would leave the balance
    // 100 lower.
    const long long expected = 300 + credited.load() - 100LL * unlockedCount(info);
    EXPECT_EQ(info.body["Coin"].asInt64(), expected);
    EXPECT_GE(info.body["Coin"].asInt(), 0);
}

// Eight threads each buy a different item with coins for only two of them.
TEST_F(ServerCoinsTest, RacingPurchasesNeverSpendTheSameCoinsTwice) {
    ReferenceServer::Options options;
    // Enough for two items with 50 left over, so a third purchase must fail whichever threads come
    // first.
    options.startCoins = 250;
    ReferenceServer poor(options);
    ASSERT_TRUE(poor.running()) << poor.error();
    for (int round = 0; round < 4; ++round) {
        const std::string buyer = member(std::to_string(round));
        ASSERT_EQ(memberInfo(poor, buyer).body["Coin"], 250);
        std::atomic<int> bought{0}, refused{0}, other{0};
        std::vector<std::thread> threads;
        for (const TypeFlag& t : kTypes) {
            threads.emplace_back([&, type = t.type] {
                const int result = purchase(poor, buyer, type).result();
                (result == 1 ? bought : result == -100 ? refused : other)++;
            });
        }
        for (auto& thread : threads)
            thread.join();
        // The split is exact although the winners vary. If the balance were checked and charged in
        // separate steps, more than two threads could pass the check.
        EXPECT_EQ(bought.load(), 2);
        EXPECT_EQ(refused.load(), 6);
        EXPECT_EQ(other.load(), 0);
        const JsonReply info = memberInfo(poor, buyer);
        EXPECT_EQ(info.body["Coin"], 50);
        EXPECT_EQ(unlockedCount(info), 2);
    }
}

// Many threads buy the same item: one charge, every reply a success.
TEST_F(ServerCoinsTest, RacingPurchasesOfOneItemChargeOnce) {
    const std::string buyer = member("a");
    ASSERT_EQ(memberInfo(*server, buyer).result(), 1);
    std::atomic<int> successes{0};
    std::vector<std::thread> threads;
    // The comparison adds 1 for a success and 0 otherwise, in one atomic step.
    for (int t = 0; t < 10; ++t)
        threads.emplace_back([&] { successes += purchase(*server, buyer, 45).result() == 1; });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(successes.load(), 10);
    EXPECT_EQ(memberInfo(*server, buyer).body["Coin"], 200);
}

TEST(ServerRestartTest, StateSurvivesARestartOnTheSameData) {
    ReferenceServer server;
    ASSERT_TRUE(server.running()) << server.error();
    ASSERT_EQ(memberInfo(server, "restart-member").body["Coin"], 300);
    ASSERT_EQ(purchase(server, "restart-member", 17).body["Coin"], 200);
    ASSERT_EQ(credit(server, "restart-member", 55).body["Coin"], 255);

    ASSERT_TRUE(server.restart()) << server.error();
    EXPECT_EQ(server.lastExitStatus(), 0) << "a clean stop";
    const JsonReply info = memberInfo(server, "restart-member");
    EXPECT_EQ(info.body["Coin"], 255);
    EXPECT_EQ(info.body["LockStatusType_1_7"], 1);
    EXPECT_EQ(info.body["LockStatusType_1_11"], 0);
    // A second purchase that leaves 255 instead of 155 shows that ownership was stored and not
    // just the flag's display.
    EXPECT_EQ(purchase(server, "restart-member", 17).body["Coin"], 255) << "still owned after the restart";
    server.stop();
    EXPECT_EQ(server.lastExitStatus(), 0);
}

TEST(ServerRestartTest, NamedCreditIsRememberedAcrossAKill) {
    ReferenceServer server;
    ASSERT_TRUE(server.running()) << server.error();
    ASSERT_EQ(memberInfo(server, "named-member").body["Coin"], 300);
    ASSERT_EQ(namedCredit(server, "named-member", 40, "kept").body["Coin"], 340);
    // A killed process gets no chance to save on its way out, so the acknowledged credit must have
    // been stored already.
    server.kill();
    ASSERT_TRUE(server.restart()) << server.error();
    EXPECT_EQ(namedCredit(server, "named-member", 40, "kept").body["Coin"], 340);
    // The repeated answer would read 340 even if the credit had been made twice, so the balance is
    // checked separately.
    EXPECT_EQ(memberInfo(server, "named-member").body["Coin"], 340);
    server.stop();
    EXPECT_EQ(server.lastExitStatus(), 0);
}

// Each network thread keeps its own connections; SIGTERM with kept-alive and half-sent ones
// open on every thread still ends the process cleanly, and closes them all.
TEST(ServerStopTest, StopsCleanlyWithConnectionsOpenOnEveryNetworkThread) {
    ReferenceServer::Options options;
    options.extraArgs = {"--threads", "3"};
    ReferenceServer server(options);
    ASSERT_TRUE(server.running()) << server.error();
    std::vector<std::unique_ptr<RawConnection>> open;
    // More connections than network threads: spread evenly, seven over three gives each thread at
    // least two.
    for (int c = 0; c < 7; ++c) {
        open.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(open.back()->connected());
        const std::string request =
            postRequest("/Sorvane/SorvaneMemberInfo.jsp", "MemberID=" + enc("stop-" + std::to_string(c)));
        if (c == 6) {
            ASSERT_TRUE(open.back()->send(request.substr(0, 40))); // half its headers
            continue;
        }
        ASSERT_TRUE(open.back()->send(request));
        // Waiting for the reply makes sure the server has taken up this connection, which then
        // stays open and idle until the stop.
        const auto replies = open.back()->responses(1, std::chrono::seconds(10));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].status, 200);
    }
    server.stop();
    EXPECT_EQ(server.lastExitStatus(), 0) << "a clean stop";
    for (auto& connection : open)
        EXPECT_TRUE(connection->closedWithin(std::chrono::seconds(5)));
}

TEST(ServerStartCoinsTest, NewMembersStartWithTheConfiguredBalance) {
    // 100 is the boundary, where the balance just covers one purchase; 0 is refused and 1234 has
    // plenty. Each round has a new server, so the member name can repeat.
    for (int coins : {0, 100, 1234}) {
        ReferenceServer::Options options;
        options.startCoins = coins;
        ReferenceServer server(options);
        ASSERT_TRUE(server.running()) << server.error();
        EXPECT_EQ(memberInfo(server, "starter").body["Coin"], coins);
        EXPECT_EQ(purchase(server, "starter", 17).result(), coins >= 100 ? 1 : -100);
    }
}

} // namespace
} // namespace sorvane::test
