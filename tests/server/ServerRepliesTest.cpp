/*
 * Drives a running reference server over HTTP and checks its replies: the shape of good answers,
 * the failure code for bad input, faults armed through the control calls, and image files. The
 * reply, bad-input and fault tests inherit one fixture whose server lives for a whole suite and is
 * reset before each test, while the control-off and file tests start their own. Members outlast a
 * reset, so tests keep apart by using different ids, and the expected balances build on 300
 * starting coins.
 */
#include "ServerTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>

namespace sorvane::test {
namespace {

namespace fs = std::filesystem;

// One server for the suite; every test uses members of its own.
class ServerRepliesTest : public ::testing::Test {
protected:
    // GoogleTest runs this for each suite whose fixture derives from this class, so every such
    // suite gets a fresh server rather than sharing one across the file.
    static void SetUpTestSuite() { server = new ReferenceServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Runs before each test so that a fault left armed by one cannot reach the next. Both checks
    // are fatal: GoogleTest then skips the test body, which would otherwise use a server that is
    // not there.
    void SetUp() override {
        ASSERT_TRUE(server->running()) << server->error();
        ASSERT_TRUE(server->reset());
    }
    // Static because SetUpTestSuite() runs before the suite's first fixture object exists. The
    // derived fixtures share the pointer, which works because suites run one after another.
    static ReferenceServer* server;
};

ReferenceServer* ServerRepliesTest::server = nullptr;

enum class Kind { Int, String, Array };

struct ShapeCase {
    const char* name;
    const char* path;
    // A function and not a string, so that enc() runs inside the test. The tables are initialised
    // before main(), when statics in other source files may not be ready.
    std::function<std::string()> body;
    std::vector<std::pair<const char*, Kind>> members;
    std::vector<const char*> entryMembers; // of each "List" entry
    size_t listSize;
};

// Must stay above kShapes, whose initialiser reads it through memberInfoMembers(); objects like
// these in one source file are initialised from top to bottom.
const std::vector<const char*> kFlags = {"LockStatusType_1_7", "LockStatusType_1_11", "LockStatusType_2_1",
                                         "LockStatusType_2_8", "LockStatusType_2_9",  "LockStatusType_4_0",
                                         "LockStatusType_4_5", "LockStatusType_4_7"};

std::vector<std::pair<const char*, Kind>> memberInfoMembers() {
    std::vector<std::pair<const char*, Kind>> members = {{"Coin", Kind::Int}};
    for (const char* flag : kFlags)
        members.emplace_back(flag, Kind::Int);
    return members;
}

const ShapeCase kShapes[] = {
    {"AppsNum", "Apps/AppsNum.jsp", [] { return std::string(); }, {{"AppsNum", Kind::Int}}, {}, 0},
    {"Apps",
     "Apps/Apps.jsp",
     [] { return "PackageName=" + enc("kr.sorvane.app"); },
     {{"List", Kind::Array}},
     {"PackageName", "AppName", "AppContent", "AppIconUrl", "LinkUrl"},
     6},
    {"MemberInfo",
     "Sorvane/SorvaneMemberInfo.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Version=1"; },
     memberInfoMembers(),
     {},
     0},
    {"Start",
     "Start/Start.jsp",
     [] { return std::string("PackageName=kr.sorvane.app"); },
     {{"IsShow", Kind::Int},
      {"NoticeText", Kind::String},
      {"IsUpdate", Kind::Int},
      {"AppVersion", Kind::Int},
      {"IsMTShow", Kind::Int}},
     {},
     0},
    {"AppsADS",
     "AppsADS/AppsADS.jsp",
     [] { return "PackageName=" + enc("kr.sorvane.app"); },
     {{"List", Kind::Array}},
     {"PackageName", "LinkUrl", "ImageUrl", "Title", "Content", "IconUrl"},
     3},
    {"AppsADSDialog",
     "AppsADS/AppsADSDialog.jsp",
     [] { return "PackageName=" + enc("kr.sorvane.app"); },
     {{"List", Kind::Array}},
     {"PackageName", "LinkUrl", "IconUrl", "Title", "Content"},
     3},
};

class ServerShapeTest : public ServerRepliesTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ServerShapeTest, AnswersResultOneWithItsMembers) {
    const ShapeCase& c = GetParam();
    const JsonReply reply = postJson(*server, c.path, c.body());
    ASSERT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.isJson);
    EXPECT_EQ(reply.body["result"], 1);
    for (const auto& [key, kind] : c.members) {
        ASSERT_TRUE(reply.body.isMember(key)) << key;
        const Json::Value& value = reply.body[key];
        EXPECT_TRUE(kind == Kind::Int      ? value.isInt()
                    : kind == Kind::String ? value.isString()
                                           : value.isArray())
            << key;
    }
    if (c.entryMembers.empty())
        return;
    const Json::Value& list = reply.body["List"];
    ASSERT_EQ(list.size(), c.listSize);
    for (const Json::Value& entry : list) {
        // Together with the loop below this fixes the exact key set: the same number of keys, with
        // each expected one present, leaves no room for an extra. A missing key reads as null from
        // a const value and so fails isString().
        EXPECT_EQ(entry.size(), c.entryMembers.size());
        for (const char* key : c.entryMembers) {
            ASSERT_TRUE(entry[key].isString()) << key;
            EXPECT_FALSE(entry[key].asString().empty()) << key;
        }
        for (const char* urlKey : {"AppIconUrl", "ImageUrl", "IconUrl"}) {
            if (entry.isMember(urlKey)) {
                // rfind() with position 0 can match only at the start, so 0 means the URL begins
                // with this server's own address. LinkUrl is left out of the keys tried, so it may
                // point elsewhere.
                EXPECT_EQ(entry[urlKey].asString().rfind(server->baseUrl() + "files/", 0), 0u)
                    << entry[urlKey];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Endpoints, ServerShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ServerRepliesTest, SeedCatalogueHasKoreanTextsAndACountMatchingTheList) {
    const JsonReply apps = postJson(*server, "Apps/Apps.jsp", "PackageName=" + enc("kr.sorvane.app"));
    const JsonReply num = postJson(*server, "Apps/AppsNum.jsp", "");
    ASSERT_EQ(apps.result(), 1);
    EXPECT_EQ(num.body["AppsNum"].asInt(), static_cast<int>(apps.body["List"].size()));
    const std::string name = apps.body["List"][0]["AppName"].asString();
    // A three-byte UTF-8 sequence starts at 0xE0 or above, and Hangul syllables start with 0xEA to
    // 0xED. The cast matters where char is signed: 0xEA would otherwise compare as -22. An empty
    // name gives the terminating 0 and fails.
    EXPECT_GE(static_cast<unsigned char>(name[0]), 0xE0) << "a Hangul syllable in UTF-8";
    const JsonReply start = postJson(*server, "Start/Start.jsp", "PackageName=kr.sorvane.app");
    EXPECT_NE(start.body["NoticeText"].asString().find('\n'), std::string::npos);
}

TEST_F(ServerRepliesTest, ImageUrlsInRepliesAreServedWhenTheFileExists) {
    const fs::path images = fs::path(SE_SOURCE_DIR) / "server" / "seed" / "images";
    const std::string body = "PackageName=" + enc("kr.sorvane.app");
    std::vector<std::string> urls;
    const JsonReply apps = postJson(*server, "Apps/Apps.jsp", body);
    const JsonReply notices = postJson(*server, "AppsADS/AppsADS.jsp", body);
    for (const Json::Value& app : apps.body["List"])
        urls.push_back(app["AppIconUrl"].asString());
    for (const Json::Value& notice : notices.body["List"])
        urls.push_back(notice["ImageUrl"].asString());
    ASSERT_EQ(urls.size(), 9u);
    for (const std::string& url : urls) {
        // The base URL ends in "/", so this leaves a path such as "files/a.png", and substr(6)
        // below then drops "files/" to get the name in the source tree.
        const std::string path = url.substr(server->baseUrl().size());
        const auto reply = server->get(path);
        if (fs::exists(images / path.substr(6))) {
            EXPECT_EQ(reply.status, 200) << url;
            EXPECT_EQ(reply.body.substr(0, 4), "\x89PNG") << url;
        } else {
            EXPECT_EQ(reply.status, 404) << url;
        }
    }
}

TEST_F(ServerRepliesTest, PlusAndSlashInBase64ValuesAreKept) {
    // A member id whose encoding has both "+" and "/": a server that plus-decoded would see a space.
    std::string member;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> printableByte(0x21, 0x7E);
    // Searches for an id instead of naming one, since the numbers a distribution draws differ
    // between standard libraries and the encoding depends on the alphabet. The bound of 100000
    // ends a search that finds nothing, and the ASSERT below then fails.
    for (int i = 0; i < 100000 && member.empty(); ++i) {
        std::string candidate = "plus-";
        for (int j = 0; j < 9; ++j)
            candidate += static_cast<char>(printableByte(random));
        const std::string encoded = enc(candidate);
        if (encoded.find('+') != std::string::npos && encoded.find('/') != std::string::npos)
            member = candidate;
    }
    ASSERT_FALSE(member.empty());
    ASSERT_EQ(memberInfo(*server, member).body["Coin"], 300);
    // 307 acts as a marker: a balance other than the starting 300 shows that a later reply really
    // is about this member.
    ASSERT_EQ(credit(*server, member, 7).body["Coin"], 307);
    EXPECT_EQ(memberInfo(*server, member).body["Coin"], 307);

    std::string spaced = enc(member);
    for (char& c : spaced)
        if (c == '+')
            c = ' ';
    const JsonReply other = postJson(*server, "Sorvane/SorvaneMemberInfo.jsp", "MemberID=" + spaced);
    EXPECT_NE(other.body["Coin"], 307) << "the spaced text must not name the same member";
}

struct BadCase {
    const char* name;
    const char* path;
    std::function<std::string()> body;
    // Refused parameters still answer 200, so the failure is told by result alone. Only the
    // unknown path and the oversized body have an HTTP error, with its negative as the result: 404
    // and -404.
    int status;
    int result;
};

// -1 is a body that does not split, -2 a parameter missing or empty, -3 a value that does not
// decode or holds refused text, -4 an unknown member, -5 a malformed type or a credit that is not
// a positive number, -6 an unknown type, negative ones included, and -7 a credit too large. An
// empty CreditID gives -3, not -2. In MemberIdWithoutPadding the ten bytes of "spelled-12" encode
// to 16 characters ending in "==", so cutting at 14 removes just the padding.
const BadCase kBadInput[] = {
    {"MissingMemberId", "Sorvane/SorvaneMemberInfo.jsp", [] { return std::string("Version=1"); }, 200, -2},
    {"EmptyMemberId", "Sorvane/SorvaneMemberInfo.jsp", [] { return std::string("MemberID=&Version=1"); }, 200,
     -2},
    {"PairWithoutEquals", "Sorvane/SorvaneMemberInfo.jsp", [] { return std::string("MemberID"); }, 200, -1},
    {"EmptyPair", "Sorvane/SorvaneMemberInfo.jsp", [] { return "&MemberID=" + enc("bad-1"); }, 200, -1},
    {"TrailingAmpersand", "Sorvane/SorvaneMemberInfo.jsp", [] { return "MemberID=" + enc("bad-1") + "&"; },
     200, -1},
    {"RepeatedName", "Sorvane/SorvaneMemberInfo.jsp",
     [] { return "MemberID=" + enc("bad-1") + "&MemberID=" + enc("bad-2"); }, 200, -1},
    {"PercentEncodedName", "Sorvane/SorvaneMemberInfo.jsp", [] { return "Member%49D=" + enc("bad-1"); }, 200,
     -1},
    {"UndecodableMemberId", "Sorvane/SorvaneMemberInfo.jsp",
     [] { return "MemberID=" + enc("bad").substr(0, 4) + std::string(1, alphabet[3]) + "="; }, 200, -3},
    {"NoAlphabetCharacters", "Sorvane/SorvaneMemberInfo.jsp", [] { return std::string("MemberID=%25%25"); },
     200, -3},
    {"MemberIdWithASpace", "Sorvane/SorvaneMemberInfo.jsp",
     [] { return "MemberID=" + enc("spelled-1").insert(4, " ") + "&Version=1"; }, 200, -3},
    {"MemberIdWithDataAfterPadding", "Sorvane/SorvaneMemberInfo.jsp",
     [] { return "MemberID=" + enc("spelled-12") + enc("x") + "&Version=1"; }, 200, -3},
    {"MemberIdWithoutPadding", "Sorvane/SorvaneMemberInfo.jsp",
     [] { return "MemberID=" + enc("spelled-12").substr(0, 14) + "&Version=1"; }, 200, -3},
    {"CoinWithDataAfterPadding", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("30") + enc("0"); }, 200, -3},
    {"PackageNameWithALineBreak", "Apps/Apps.jsp",
     [] { return "PackageName=" + enc("kr.sorvane.app").insert(8, "\n"); }, 200, -3},
    {"ControlCharacterMemberId", "Sorvane/SorvaneMemberInfo.jsp", [] { return "MemberID=" + enc("a\x01z"); },
     200, -3},
    {"InvalidUtf8MemberId", "Sorvane/SorvaneMemberInfo.jsp", [] { return "MemberID=" + enc("m\xff\xfe"); },
     200, -3},
    {"OverlongUtf8MemberId", "Sorvane/SorvaneMemberInfo.jsp", [] { return "MemberID=" + enc("m\xc0\xaf"); },
     200, -3},
    {"SurrogateUtf8MemberId", "Sorvane/SorvaneMemberInfo.jsp",
     [] { return "MemberID=" + enc("m\xed\xa0\x80"); }, 200, -3},
    {"TruncatedUtf8MemberId", "Sorvane/SorvaneMemberInfo.jsp", [] { return "MemberID=" + enc("m\xea\xb0"); },
     200, -3},
    {"InvalidUtf8CreditMember", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("\xf5\x80\x80\x80") + "&Coin=" + enc("30"); }, 200, -3},
    {"InvalidUtf8PlainPackage", "Start/Start.jsp", [] { return std::string("PackageName=kr.\xff"); }, 200,
     -3},
    {"PurchaseUnknownMember", "Sorvane/UpdateCoinPurchase.jsp",
     [] { return "MemberID=" + enc("never-seen") + "&Type=17"; }, 200, -4},
    {"PurchaseWithoutType", "Sorvane/UpdateCoinPurchase.jsp",
     [] { return "MemberID=" + enc("shape-member"); }, 200, -2},
    {"PurchaseNonNumericType", "Sorvane/UpdateCoinPurchase.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Type=1a"; }, 200, -5},
    {"PurchaseEncodedType", "Sorvane/UpdateCoinPurchase.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Type=" + enc("17"); }, 200, -5},
    {"PurchaseUnknownType", "Sorvane/UpdateCoinPurchase.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Type=99"; }, 200, -6},
    {"PurchaseNegativeType", "Sorvane/UpdateCoinPurchase.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Type=-17"; }, 200, -6},
    {"CreditUnknownMember", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("never-seen") + "&Coin=" + enc("30"); }, 200, -4},
    {"CreditZero", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("0"); }, 200, -5},
    {"CreditNegative", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("-30"); }, 200, -5},
    {"CreditNotANumber", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("thirty"); }, 200, -5},
    {"CreditPlainDecimal", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=30"; }, 200, -3},
    {"CreditTooLarge", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("99999999999"); }, 200, -7},
    {"CreditIdEmpty", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("30") + "&CreditID="; }, 200, -3},
    {"CreditIdTooLong", "Sorvane/SorvaneUpdateCoin.jsp",
     [] {
         // Sixty-five plain letters, so that the length and not a character is what gets the id
         // refused.
         return "MemberID=" + enc("shape-member") + "&Coin=" + enc("30") +
                "&CreditID=" + enc(std::string(65, 'a'));
     },
     200, -3},
    {"CreditIdWithADot", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("30") + "&CreditID=" + enc("a.b"); }, 200,
     -3},
    {"CreditIdWithASpace", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("30") + "&CreditID=" + enc("a b"); }, 200,
     -3},
    {"CreditIdNotAscii", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("30") + "&CreditID=" + enc("회원"); },
     200, -3},
    {"CreditIdNotEncoded", "Sorvane/SorvaneUpdateCoin.jsp",
     [] { return "MemberID=" + enc("shape-member") + "&Coin=" + enc("30") + "&CreditID=%%"; }, 200, -3},
    {"AppsWithoutPackage", "Apps/Apps.jsp", [] { return std::string(); }, 200, -2},
    {"StartWithoutPackage", "Start/Start.jsp", [] { return std::string(); }, 200, -2},
    {"UnknownEndpoint", "Apps/Nothing.jsp", [] { return std::string(); }, 404, -404},
    {"BodyTooLarge", "Apps/AppsNum.jsp", [] { return std::string(20000, 'a'); }, 413, -413},
};

class ServerBadInputTest : public ServerRepliesTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ServerBadInputTest, AnswersJsonWithAFailureCodeAndOneLogLine) {
    const BadCase& c = GetParam();
    // Creates the member that the purchase and credit rows name; otherwise they would stop at -4
    // before reaching the check they are about.
    ASSERT_EQ(memberInfo(*server, "shape-member").result(), 1);
    // Counted after the call above, so that anything that call logs is not taken for the line
    // expected from the bad request.
    const size_t linesBefore = countServerLines(server->log());
    const JsonReply reply = postJson(*server, c.path, c.body());
    EXPECT_EQ(reply.status, c.status);
    ASSERT_TRUE(reply.isJson);
    EXPECT_EQ(reply.result(), c.result);
    EXPECT_EQ(countServerLines(server->log()), linesBefore + 1) << server->log();
    EXPECT_EQ(memberInfo(*server, "shape-member").result(), 1) << "the server still answers";
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerBadInputTest, ::testing::ValuesIn(kBadInput),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The ids cover the edges of valid UTF-8: two-, three- and four-byte sequences, U+E000 just above
// the surrogates, and U+10FFFF, the last code point. Their invalid neighbours are in kBadInput.
// Seeing 300 before each credit shows that no two ids share a balance, since the second would read
// 305.
TEST_F(ServerRepliesTest, WellFormedUtf8MemberIdsAreMembersOfTheirOwn) {
    for (const char* id :
         {"회원-1", "m\xc2\xa9", "m\xf0\x9f\x98\x80", "m\xf4\x8f\xbf\xbf", "m\xee\x80\x80"}) {
        ASSERT_EQ(memberInfo(*server, id).body["Coin"], 300) << id;
        ASSERT_EQ(credit(*server, id, 5).body["Coin"], 305) << id;
    }
}

TEST_F(ServerRepliesTest, WrongMethodGetsJsonNotHtml) {
    const auto reply = server->get("Apps/AppsNum.jsp");
    EXPECT_EQ(reply.status, 404);
    Json::Value body;
    ASSERT_TRUE(parseJson(reply.body, &body)) << reply.body;
    EXPECT_EQ(body["result"], -404);
}

struct FaultCase {
    const char* mode;
    int result;
    int expectedStatus;
    int expectedResult;
};

// A dropped connection has no HTTP reply, which postJson() shows as status 0 and result -999. The
// two "result" rows keep status 200, so there the fault is visible only in the JSON.
const FaultCase kFaults[] = {
    {"drop", 0, 0, -999},
    {"http500", 0, 500, -500},
    {"result", 0, 200, 0},
    {"result", -77, 200, -77},
};

class ServerFaultTest : public ServerRepliesTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ServerFaultTest, ArmedFaultReplacesTheNextRepliesOnlyForItsPath) {
    const FaultCase& c = GetParam();
    const std::string body = "PackageName=" + enc("kr.sorvane.app");
    ASSERT_TRUE(server->failNext("AppsADS/AppsADS.jsp", c.mode, c.result, 2));
    // Goes first to show that another path is neither faulted nor counted: both armed faults must
    // still be left for the loop. The reply after the loop is normal again.
    EXPECT_EQ(postJson(*server, "AppsADS/AppsADSDialog.jsp", body).result(), 1);
    for (int i = 0; i < 2; ++i) {
        const JsonReply faulted = postJson(*server, "AppsADS/AppsADS.jsp", body);
        EXPECT_EQ(faulted.status, c.expectedStatus);
        EXPECT_EQ(faulted.result(), c.expectedResult);
    }
    EXPECT_EQ(postJson(*server, "AppsADS/AppsADS.jsp", body).result(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerFaultTest, ::testing::ValuesIn(kFaults), [](const auto& caseInfo) {
    const int result = caseInfo.param.result;
    // GoogleTest names cannot contain "-", and the two "result" rows need different names, so -77
    // becomes "result_minus77".
    return std::string(caseInfo.param.mode) + (result < 0 ? "_minus" + std::to_string(-result) : "");
});

TEST_F(ServerRepliesTest, FaultedPurchaseSpendsNothingAndResetDisarms) {
    ASSERT_EQ(memberInfo(*server, "fault-buyer").body["Coin"], 300);
    ASSERT_TRUE(server->failNext("/Sorvane/UpdateCoinPurchase.jsp", "drop"));
    EXPECT_EQ(purchase(*server, "fault-buyer", 17).status, 0);
    EXPECT_EQ(memberInfo(*server, "fault-buyer").body["Coin"], 300);

    ASSERT_TRUE(server->failNext("Sorvane/UpdateCoinPurchase.jsp", "result", 5, 10));
    ASSERT_TRUE(server->reset());
    // Ten faults were armed, so a normal reply here means reset() cleared them. The member is
    // still known and holds 300 coins, of which type 17 costs 100; an unknown member would have
    // answered -4.
    EXPECT_EQ(purchase(*server, "fault-buyer", 17).body["Coin"], 200);
}

TEST_F(ServerRepliesTest, ControlRefusesUnknownPathsAndModes) {
    EXPECT_FALSE(server->failNext("Apps/Other.jsp", "drop"));
    EXPECT_FALSE(server->failNext("Apps/AppsNum.jsp", "explode"));
    EXPECT_FALSE(server->failNext("Apps/AppsNum.jsp", "drop", 0, 0));
    EXPECT_FALSE(server->failNext("files/../seed.json", "drop"));
    // Shows that the refused calls armed nothing, above all the unknown mode and the zero count,
    // which named this very path.
    EXPECT_EQ(postJson(*server, "Apps/AppsNum.jsp", "").result(), 1);
}

TEST(ServerControlTest, AbsentWithoutTheControlOption) {
    ReferenceServer::Options options;
    options.control = false;
    ReferenceServer server(options);
    ASSERT_TRUE(server.running()) << server.error();
    EXPECT_FALSE(server.failNext("Apps/AppsNum.jsp", "drop"));
    // Posting directly tells a missing endpoint, 404, from a failNext() that returned false for
    // some other reason.
    const JsonReply reply =
        postJson(server, "/__control/fail", R"({"path":"Apps/AppsNum.jsp","mode":"drop"})");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.result(), -404);
    EXPECT_EQ(postJson(server, "/__control/reset", "").status, 404);
    EXPECT_EQ(postJson(server, "Apps/AppsNum.jsp", "").result(), 1);
}

class ServerFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sorvane-files-" + std::to_string(getpid()));
        images = root / "images";
        fs::create_directories(images);
        // The length of 14 counts the 8-byte PNG signature and the 6 bytes of "-bytes", so it must
        // change along with the literal.
        std::ofstream(images / "pic.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n-bytes", 14);
        std::ofstream(images / "photo.jpg", std::ios::binary) << "jpeg-bytes";
        // Lies one level above the served directory, so a "../" that got through would return this
        // text.
        std::ofstream(root / "outside.png", std::ios::binary) << "secret";
        ReferenceServer::Options options;
        options.extraArgs = {"--images", images.string()};
        server = std::make_unique<ReferenceServer>(options);
        ASSERT_TRUE(server->running()) << server->error();
    }
    void TearDown() override {
        // This is unique_ptr::reset(), which destroys the server, and not
        // ReferenceServer::reset(). It comes first so that the server is gone before its image
        // directory is removed.
        server.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    fs::path images;
    std::unique_ptr<ReferenceServer> server;
};

TEST_F(ServerFilesTest, ServesWhatExistsAndNothingElse) {
    const auto png = server->get("files/pic.png");
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.body, std::string("\x89PNG\r\n\x1a\n-bytes", 14));
    EXPECT_EQ(server->get("files/photo.jpg").body, "jpeg-bytes");
    // The outside file is asked for with an encoded slash, plain dots and encoded dots, since each
    // form may be decoded at a different stage. The empty name after "files/" is a 404 too, not a
    // listing.
    for (const char* path : {"files/missing.png", "files/..%2Foutside.png", "files/../outside.png",
                             "files/%2e%2e/outside.png", "files/.hidden", "files/"}) {
        const auto reply = server->get(path);
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << path;
    }
    // Files can be faulted as well as endpoints, and without a count the fault covers one reply.
    ASSERT_TRUE(server->failNext("files/pic.png", "http500"));
    EXPECT_EQ(server->get("files/pic.png").status, 500);
    EXPECT_EQ(server->get("files/pic.png").status, 200);
}

} // namespace
} // namespace sorvane::test
