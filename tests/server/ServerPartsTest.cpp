/*
 * Checks the server's building blocks on their own: splitting form bodies, decoding encoded
 * parameters, reading command-line options and loading a seed catalogue. Tables of cases feed
 * parameterised fixtures where many inputs share one check, and the last three tests start a whole
 * ReferenceServer from a seed or config file written to a per-test directory. The Base64 alphabet
 * is state shared by the test process, so a test that changes it must put the default back before
 * the next one encodes anything.
 */
#include "CaseName.h"
#include "Catalogue.h"
#include "FormBody.h"
#include "RequestParams.h"
#include "ResultCodes.h"
#include "ServerOptions.h"
#include "ServerTestHelpers.h"
#include "protocol/ServerConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace sorvane::test {
namespace {

namespace fs = std::filesystem;
using server::FormParams;

struct FormCase {
    const char* body;
    bool valid;
    FormParams expected;
};

// A body splits into pairs at "&" and each pair at its first "=", so "A=b=c" gives "A" the value
// "b=c". Values stay as sent, "+" and "%41" included. An empty body is valid, but an empty pair,
// an empty name, a repeated name or a name holding a space or "%" makes the whole body invalid.
const FormCase kForms[] = {
    {"", true, {}},
    {"MemberID=abc", true, {{"MemberID", "abc"}}},
    {"MemberID=a+b/c==&Version=12", true, {{"MemberID", "a+b/c=="}, {"Version", "12"}}},
    {"Coin=%41+%42", true, {{"Coin", "%41+%42"}}},
    {"Name=", true, {{"Name", ""}}},
    {"A=b=c", true, {{"A", "b=c"}}},
    {"MemberID", false, {}},
    {"=value", false, {}},
    {"a=1&", false, {}},
    {"&a=1", false, {}},
    {"a=1&&b=2", false, {}},
    {"a=1&a=2", false, {}},
    {"a%20b=1", false, {}},
    {"a b=1", false, {}},
};

class FormBodyTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormBodyTest, SplitsWithoutDecoding) {
    const FormCase& c = GetParam();
    const auto parsed = server::parseFormBody(c.body);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.body;
    if (parsed) {
        EXPECT_EQ(*parsed, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, FormBodyTest, ::testing::ValuesIn(kForms),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.body); });

// Encoded parameters are taken only as the app's encoder spells them, with either alphabet.
struct AlphabetCase {
    const char* name;
    const char* alphabet;
};

const AlphabetCase kAlphabets[] = {
    {"Default", QKBase64::kDefaultAlphabet},
    {"Configured", "/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA"},
};

class EncodedParamTest : public ::testing::TestWithParam<AlphabetCase> {
protected:
    void SetUp() override { ASSERT_TRUE(QKBase64::setAlphabet(GetParam().alphabet)); }
    void TearDown() override { QKBase64::setAlphabet(QKBase64::kDefaultAlphabet); }

    // Folds both outcomes into one number: 1 when a value came back, otherwise the code that
    // requireEncoded() wrote into the reply.
    static std::optional<std::string> decode(const std::string& raw, int* result) {
        server::Reply reply;
        auto value = server::requireEncoded({{"MemberID", raw}}, "MemberID", &reply);
        *result = value ? 1 : reply.body["result"].asInt();
        return value;
    }
};

TEST_P(EncodedParamTest, TakesEveryEncoderSpellingAndNoOther) {
    // The fixed seed and plain "%" give the same cases on every run, because the standard fixes
    // the output of mt19937 but not that of its distributions.
    std::mt19937 random(11);
    const std::vector<std::string> pieces = {"a", "Z", "0", "-",  "_",  "~", " ",
                                             "+", "/", "=", "회", "원", "😀"};
    const std::string outside = " .%\n\t*!";
    const std::string alphabetChars = GetParam().alphabet;
    int padded = 0;
    for (int n = 0; n < 400; ++n) {
        std::string id;
        const size_t length = 1 + random() % 60;
        // Pieces are one, three or four bytes long, so an id can pass the drawn length by up to
        // three bytes: 59 bytes plus the emoji make 63.
        while (id.size() < length)
            id += pieces[random() % pieces.size()];
        const std::string encoded = enc(id);
        int result = 0;
        ASSERT_EQ(decode(encoded, &result), id) << encoded;

        std::vector<std::pair<std::string, std::string>> others;
        std::string spaced = encoded;
        spaced.insert(random() % (spaced.size() + 1), 1, outside[random() % outside.size()]);
        others.emplace_back("a character outside the alphabet", spaced);
        const size_t pad = encoded.find('=');
        if (pad != std::string::npos) {
            ++padded;
            others.emplace_back("data after the padding", encoded + enc("Broy"));
            others.emplace_back("no padding", encoded.substr(0, pad));
            // The last character before "=" carries bits beyond the data, zero from the encoder.
            std::string raised = encoded;
            // One "=" leaves two spare bits in the character before it and "==" leaves four, so
            // its index is a multiple of 4 or 16. The next index sets the lowest spare bit and
            // stays inside the 64 characters: the highest case is 60, raised to 61.
            const size_t index = alphabetChars.find(raised[pad - 1]);
            raised[pad - 1] = alphabetChars[index + 1];
            others.emplace_back("bits beyond the data", raised);
        } else {
            // Without padding the length is a multiple of four, so three more characters leave an
            // unfinished group. Starting at index 59 at most keeps all three inside the alphabet.
            others.emplace_back("a group cut short", encoded + alphabetChars.substr(random() % 60, 3));
        }
        for (const auto& [what, other] : others) {
            EXPECT_FALSE(decode(other, &result)) << what << ": " << other;
            EXPECT_EQ(result, server::kResultUndecodableParameter) << what;
        }
        // The app's own decoder stays as lenient as it was.
        EXPECT_EQ(QKBase64::getInstance()->Base64Decode(spaced.c_str()), id);
        if (pad != std::string::npos) {
            EXPECT_EQ(QKBase64::getInstance()->Base64Decode((encoded + enc("Broy")).c_str()), id);
        }
    }
    EXPECT_GT(padded, 100) << "the cases cover padded encodings";
}

INSTANTIATE_TEST_SUITE_P(Alphabets, EncodedParamTest, ::testing::ValuesIn(kAlphabets),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct OptionsCase {
    std::vector<const char*> args;
    bool valid;
};

// Rows hold the arguments without a program name. Port 0 is accepted and 65536, one past the
// largest TCP port, is not. An option at the end without its value, trailing letters as in "12ab",
// an empty path and a bare word are refused too.
const OptionsCase kOptions[] = {
    {{}, true},
    {{"--port", "0", "--data", "/tmp/d", "--control", "--start-coins", "5"}, true},
    {{"--bind", "127.0.0.2", "--seed", "s.json", "--config", "c.json", "--images", "i"}, true},
    {{"--port"}, false},
    {{"--port", "65536"}, false},
    {{"--port", "12ab"}, false},
    {{"--start-coins", "-1"}, false},
    {{"--data", ""}, false},
    {{"--postgres", "host=/tmp/pg dbname=sorvane", "--postgres-connections", "8"}, true},
    {{"--threads", "4", "--max-connections", "100", "--max-per-address", "10"}, true},
    {{"--idle-timeout", "1000", "--request-timeout", "2000"}, true},
    {{"--postgres", ""}, false},
    {{"--postgres-connections", "0"}, false},
    {{"--request-timeout", "0"}, false},
    {{"--max-per-address", "12x"}, false},
    {{"--idle-timeout"}, false},
    {{"--verbose"}, false},
    {{"extra"}, false},
};

class ServerOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ServerOptionsTest, AcceptsOnlyKnownOptionsWithValidValues) {
    const OptionsCase& c = GetParam();
    std::string error;
    const auto options = server::parseServerOptions(static_cast<int>(c.args.size()), c.args.data(), &error);
    EXPECT_EQ(options.has_value(), c.valid) << error;
    EXPECT_EQ(error.empty(), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Lines, ServerOptionsTest, ::testing::ValuesIn(kOptions), [](const auto& caseInfo) {
    std::string line;
    for (const char* arg : caseInfo.param.args)
        line += std::string(line.empty() ? "" : " ") + arg;
    return sorvane::test::caseName(line);
});

TEST(ServerOptionsValuesTest, ReadsEveryValue) {
    const char* args[] = {"--port",        "0", "--data", "/tmp/d", "--control",
                          "--start-coins", "5", "--bind", "::1"};
    std::string error;
    // The count is written by hand and must match the array: "--control" takes no value, so five
    // options make nine arguments.
    const auto options = server::parseServerOptions(9, args, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->dataDir, "/tmp/d");
    EXPECT_TRUE(options->control);
    EXPECT_EQ(options->startCoins, 5);
    EXPECT_EQ(options->bind, "::1");
    const char* limits[] = {
        "--postgres",        "host=/tmp/pg", "--postgres-connections", "8", "--threads",      "3",
        "--max-connections", "100",          "--max-per-address",      "7", "--idle-timeout", "1500",
        "--request-timeout", "2500"};
    const auto limited = server::parseServerOptions(14, limits, &error);
    ASSERT_TRUE(limited) << error;
    EXPECT_EQ(limited->postgres, "host=/tmp/pg");
    EXPECT_EQ(limited->postgresConnections, 8);
    EXPECT_EQ(limited->threads, 3);
    EXPECT_EQ(limited->maxConnections, 100);
    EXPECT_EQ(limited->maxPerAddress, 7);
    EXPECT_EQ(limited->idleTimeoutMs, 1500);
    EXPECT_EQ(limited->requestTimeoutMs, 2500);
    // With a count of zero nothing is taken from args, so these are the defaults. The unset port
    // is -1, which keeps it apart from an explicit 0.
    const auto defaults = server::parseServerOptions(0, args, &error);
    EXPECT_EQ(defaults->port, -1);
    EXPECT_EQ(defaults->startCoins, 300);
    EXPECT_FALSE(defaults->control);
}

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test runs apart. A parameterised test's name holds a
        // slash, as in "IsRefusedWithAReason/NotJson", so the path gains a level, which is why
        // create_directories() is needed rather than create_directory().
        dir = fs::temp_directory_path() / ("sorvane-parts-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned to the caller.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    fs::path dir;
};

struct SeedCase {
    const char* name;
    const char* text;
};

// Apart from the first, these are valid JSON with one wrong value each, so a loader that checked
// syntax alone would let them through.
const SeedCase kBadSeeds[] = {
    {"NotJson", "{"},
    {"AppsNotArray", R"({"apps": {}})"},
    {"EntryNotObject", R"({"apps": [1]})"},
    {"NumberName", R"({"apps": [{"AppName": 5}]})"},
    {"PathInImage", R"({"notices": [{"ImageUrl": "../secret.png"}]})"},
    {"StartFlagText", R"({"start": {"IsShow": "1"}})"},
    {"NegativeCount", R"({"AppsNum": -1})"},
};

class BadSeedTest : public TempDirTest, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(BadSeedTest, IsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(server::Catalogue::load(write("seed.json", GetParam().text), &error));
    EXPECT_NE(error.find("seed file"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Seeds, BadSeedTest, ::testing::ValuesIn(kBadSeeds),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A bare file name gets the base URL plus "files/" in front, while a full URL is kept. Fields left
// out become "" or 0. AppsNum is reported as 9 although the list is empty, so a seed's own count
// wins over the list's size.
TEST_F(TempDirTest, SeedImageNamesBecomeServerUrlsAndUrlsStay) {
    std::string error;
    const auto catalogue = server::Catalogue::load(
        write("seed.json", R"({"notices": [{"ImageUrl": "n.png", "IconUrl": "http://cdn.test:1/i.png"}],
                              "AppsNum": 9, "start": {"NoticeText": "공지"}})"),
        &error);
    ASSERT_TRUE(catalogue) << error;
    const Json::Value notices = catalogue->noticesReply("http://127.0.0.1:5/");
    EXPECT_EQ(notices["List"][0]["ImageUrl"], "http://127.0.0.1:5/files/n.png");
    EXPECT_EQ(notices["List"][0]["IconUrl"], "http://cdn.test:1/i.png");
    EXPECT_EQ(notices["List"][0]["Title"], "");
    EXPECT_EQ(catalogue->appsNumReply()["AppsNum"], 9);
    EXPECT_EQ(catalogue->appsReply("http://x:1/")["List"].size(), 0u);
    const Json::Value start = catalogue->startReply();
    EXPECT_EQ(start["NoticeText"], "공지");
    EXPECT_EQ(start["IsShow"], 0);
}

TEST_F(TempDirTest, ServerWithABadSeedDoesNotStart) {
    ReferenceServer::Options options;
    options.seedPath = write("seed.json", R"({"apps": 3})");
    ReferenceServer server(options);
    EXPECT_FALSE(server.running());
    EXPECT_NE(server.error().find("\"apps\" must be an array"), std::string::npos) << server.error();
}

TEST_F(TempDirTest, ServerDecodesWithTheConfiguredAlphabet) {
    const std::string reversed = "/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA";
    ReferenceServer::Options options;
    // The first literal ends with the opening quote of the alphabet's string and the second begins
    // with the closing one, so both quotes must survive an edit.
    options.configPath =
        write("config.json", R"({"baseUrl": "http://127.0.0.1:18080/", "base64Alphabet": ")" + reversed +
                                 R"(", "memberId": "someone"})");
    ReferenceServer server(options);
    ASSERT_TRUE(server.running()) << server.error();

    ASSERT_TRUE(QKBase64::setAlphabet(reversed));
    const std::string encodedWithConfig = enc("alphabet-member");
    ASSERT_TRUE(QKBase64::setAlphabet(QKBase64::kDefaultAlphabet));
    const std::string encodedWithDefault = enc("alphabet-member");

    ASSERT_EQ(postJson(server, "Sorvane/SorvaneMemberInfo.jsp", "MemberID=" + encodedWithConfig).result(), 1);
    // The member was just created under the reversed alphabet, so the same id spelled with the
    // default one must not reach it.
    ASSERT_NE(credit(server, "alphabet-member", 1).result(), 1)
        << "the default alphabet names no such member";
    ASSERT_TRUE(QKBase64::setAlphabet(reversed));
    EXPECT_EQ(credit(server, "alphabet-member", 1).body["Coin"], 301);
    ASSERT_TRUE(QKBase64::setAlphabet(QKBase64::kDefaultAlphabet));
    EXPECT_NE(encodedWithConfig, encodedWithDefault);
}

// A bad config value, unlike a bad seed, does not stop the start: it is named in the log and the
// default stays. The last check shows that, since an id encoded with the default alphabet is still
// understood.
TEST_F(TempDirTest, BadConfigValuesAreLoggedAndDefaultsKept) {
    ReferenceServer::Options options;
    options.configPath = write("config.json", R"({"baseUrl": "ftp://nowhere/", "base64Alphabet": "ABC"})");
    ReferenceServer server(options);
    ASSERT_TRUE(server.running()) << server.error();
    EXPECT_NE(server.log().find("baseUrl"), std::string::npos) << server.log();
    EXPECT_NE(server.log().find("base64Alphabet"), std::string::npos) << server.log();
    EXPECT_EQ(memberInfo(server, "default-alphabet").body["Coin"], 300);
}

} // namespace
} // namespace sorvane::test
