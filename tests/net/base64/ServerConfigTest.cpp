/*
 * Checks how ServerConfig turns a JSON file into two pieces of process-wide state, the base URL
 * and the QKBase64 alphabet, and what that state holds after bad input. A test writes its JSON
 * into its own temporary directory, passes the path to load and reads the result back through
 * static getters. Because the state outlives a test, teardown restores the defaults, and most
 * tests rely on that instead of resetting first. Two tables drive the broader checks: faulty files
 * with their expected error counts, and URLs with the parts the parser must return.
 */
#include "protocol/ServerConfig.h"
#include "CaseName.h"
#include "protocol/QKBase64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The usual 64 Base64 characters from last to first: a complete set that setAlphabet accepts, yet
// easy to tell from the default.
constexpr const char* kReversedAlphabet = "/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA";

class ServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes that run at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() / ("sorvane-config-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A parameterized test's name contains a slash, as in
        // "ReportsErrorsAndKeepsDefaults/NotJson", so more than one directory level may have to be
        // made.
        fs::create_directories(dir);
    }
    void TearDown() override {
        ServerConfig::resetToDefaults();
        unsetenv(ServerConfig::kEnvironmentVariable);
        // The error_code overload keeps a failed cleanup from throwing out of teardown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string write(const std::string& text) {
        const fs::path path = dir / "config.json";
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and closed before the caller opens the path. A second call in one test replaces the
        // first file.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir;
};

TEST_F(ServerConfigTest, DefaultsBeforeAnyLoad) {
    ServerConfig::resetToDefaults();
    // The URL is spelled out here, so a changed kDefaultBaseUrl fails this test even though the
    // others compare with the constant.
    EXPECT_EQ(ServerConfig::baseUrl(), "http://127.0.0.1:18080/");
    EXPECT_EQ(QKBase64::getAlphabet(), QKBase64::kDefaultAlphabet);
}

TEST_F(ServerConfigTest, LoadsBothKeysAndIgnoresOthers) {
    const auto status = ServerConfig::load(write(R"({
        "baseUrl": "http://localhost:9000/",
        "base64Alphabet": ")" + std::string(kReversedAlphabet) +
                                                 R"(",
        "memberId": "m-1", "version": "3", "packageName": "kr.sorvane.app",
        "writablePath": "/tmp/w", "scenario": "boot", "offer": {"coin": 30}, "somethingElse": [1, 2]
    })"));
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ServerConfig::baseUrl(), "http://localhost:9000/");
    EXPECT_EQ(QKBase64::getAlphabet(), kReversedAlphabet);
    EXPECT_EQ(ServerConfig::stringValue("memberId"), "m-1");
    // The key exists but holds an object, so the caller's fallback is returned just as for a
    // missing key.
    EXPECT_EQ(ServerConfig::stringValue("offer", "none"), "none");
    EXPECT_EQ(ServerConfig::stringValue("missing", "fallback"), "fallback");
}

TEST_F(ServerConfigTest, MissingKeysKeepTheDefaults) {
    // Starting from another alphabet proves that load puts the default back, and does not merely
    // leave the current one alone.
    ASSERT_TRUE(QKBase64::setAlphabet(kReversedAlphabet));
    const auto status = ServerConfig::load(write(R"({"memberId": "x"})"));
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ServerConfig::baseUrl(), ServerConfig::kDefaultBaseUrl);
    EXPECT_EQ(QKBase64::getAlphabet(), QKBase64::kDefaultAlphabet);
}

struct BadFile {
    const char* name;
    std::string text;
    size_t errors;
    // False when the file's base URL is valid and must be applied although another key in the file
    // is wrong.
    bool baseUrlKept;
};

// The two keys are judged separately: a numeric baseUrl plus a three-character alphabet gives two
// errors, while a good URL beside the same alphabet gives one error and still takes effect.
const BadFile kBadFiles[] = {
    {"NotJson", "{ baseUrl: ", 1, true},
    {"NotAnObject", "[1, 2, 3]", 1, true},
    {"EmptyFile", "", 1, true},
    {"BaseUrlNotAString", R"({"baseUrl": 18080, "base64Alphabet": "ABC"})", 2, true},
    {"BadAlphabetOnly", R"({"baseUrl": "http://127.0.0.1:1234/", "base64Alphabet": "ABC"})", 1, false},
    {"BadUrlOnly", R"({"baseUrl": "https://127.0.0.1:1234/"})", 1, true},
};

class ServerConfigBadFileTest : public ServerConfigTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ServerConfigBadFileTest, ReportsErrorsAndKeepsDefaults) {
    const BadFile& c = GetParam();
    const auto status = ServerConfig::load(write(c.text));
    EXPECT_EQ(status.errors.size(), c.errors) << status.message();
    EXPECT_FALSE(status.message().empty());
    if (c.baseUrlKept)
        EXPECT_EQ(ServerConfig::baseUrl(), ServerConfig::kDefaultBaseUrl);
    else
        EXPECT_EQ(ServerConfig::baseUrl(), "http://127.0.0.1:1234/");
    EXPECT_EQ(QKBase64::getAlphabet(), QKBase64::kDefaultAlphabet);
}

// gtest accepts only letters, digits and underscores in these names, and they must be unique,
// hence the name field.
INSTANTIATE_TEST_SUITE_P(Files, ServerConfigBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ServerConfigTest, UnreadableFileIsAnError) {
    const auto status = ServerConfig::load((dir / "absent.json").string());
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find("absent.json"), std::string::npos);
    EXPECT_EQ(ServerConfig::baseUrl(), ServerConfig::kDefaultBaseUrl);
}

TEST_F(ServerConfigTest, EnvironmentNamesTheFile) {
    // With the variable unset there is nothing to load, which counts as success and leaves the
    // defaults.
    unsetenv(ServerConfig::kEnvironmentVariable);
    EXPECT_TRUE(ServerConfig::loadFromEnvironment().ok());
    EXPECT_EQ(ServerConfig::baseUrl(), ServerConfig::kDefaultBaseUrl);

    setenv(ServerConfig::kEnvironmentVariable, write(R"({"baseUrl": "http://sorvane.test:8080/"})").c_str(),
           1);
    EXPECT_TRUE(ServerConfig::loadFromEnvironment().ok());
    EXPECT_EQ(ServerConfig::baseUrl(), "http://sorvane.test:8080/");

    // The previous load left sorvane.test in place, so this shows that a failed load returns to
    // the default URL and does not keep the last good one.
    setenv(ServerConfig::kEnvironmentVariable, (dir / "nothing-here.json").c_str(), 1);
    EXPECT_FALSE(ServerConfig::loadFromEnvironment().ok());
    EXPECT_EQ(ServerConfig::baseUrl(), ServerConfig::kDefaultBaseUrl);
}

struct UrlCase {
    const char* url;
    bool valid;
    const char* host;
    int port;
    const char* path;
};

// The ports sit on both sides of the limits: 1 and 65535 pass, 0 and 65536 fail. A valid path ends
// in a slash, and an IPv6 host keeps its brackets.
const UrlCase kUrls[] = {
    {"http://127.0.0.1:18080/", true, "127.0.0.1", 18080, "/"},
    {"http://localhost:1/", true, "localhost", 1, "/"},
    {"http://content.example:65535/api/v1/", true, "content.example", 65535, "/api/v1/"},
    {"http://[::1]:8080/", true, "[::1]", 8080, "/"},
    {"http://127.0.0.1/", false, "", 0, ""},
    {"http://127.0.0.1:18080", false, "", 0, ""},
    {"http://127.0.0.1:18080/Apps.jsp", false, "", 0, ""},
    {"https://127.0.0.1:18080/", false, "", 0, ""},
    {"ftp://127.0.0.1:18080/", false, "", 0, ""},
    {"http://:18080/", false, "", 0, ""},
    {"http://127.0.0.1:0/", false, "", 0, ""},
    {"http://127.0.0.1:65536/", false, "", 0, ""},
    {"http://127.0.0.1:80a/", false, "", 0, ""},
    {"http://127.0.0.1:-80/", false, "", 0, ""},
    {"http://user@host:80/", false, "", 0, ""},
    {"http://host:80/a b/", false, "", 0, ""},
    {"http://host:80/?q=1/", false, "", 0, ""},
    {"http://host:80/../", false, "", 0, ""},
    {"http://host:80//", false, "", 0, ""},
    {"", false, "", 0, ""},
};

class BaseUrlTest : public ServerConfigTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(BaseUrlTest, ParsesOnlyPlainHttpWithHostPortAndSlash) {
    const UrlCase& c = GetParam();
    ServerConfig::UrlParts parts;
    ASSERT_EQ(ServerConfig::parseBaseUrl(c.url, &parts), c.valid) << c.url;
    EXPECT_EQ(ServerConfig::setBaseUrl(c.url), c.valid);
    // A rejected URL must leave the stored one untouched, which here is the default.
    EXPECT_EQ(ServerConfig::baseUrl(), c.valid ? std::string(c.url) : ServerConfig::kDefaultBaseUrl);
    if (c.valid) {
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

// URLs hold characters that gtest refuses in test names, so caseName derives the name.
INSTANTIATE_TEST_SUITE_P(Urls, BaseUrlTest, ::testing::ValuesIn(kUrls),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.url); });

} // namespace
