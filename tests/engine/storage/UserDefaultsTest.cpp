#include "storage/UserDefaults.h"
#include "files/FileUtils.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using se::UserDefaults;

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.empty()) << "no temp folder"; }
    void TearDown() override { UserDefaults::destroyInstance(); }
    sorvane::test::TempDir m_temp{"se-defaults-"};
    const std::string m_dir = m_temp.path().string();
    const std::string m_path = m_dir + "/" + UserDefaults::kFileName;
};

TEST_F(UserDefaultsTest, ValuesSurviveAReopenAndAbsentKeysGiveTheDefault) {
    {
        UserDefaults store(m_path);
        EXPECT_TRUE(store.isPersistent());
        EXPECT_EQ(store.getStringForKey("UDKey_MainPopup_FirstPKName", "none"), "none");
        EXPECT_EQ(store.getIntegerForKey("UDKey_MainPopup_CNT", 7), 7);
        store.setStringForKey("UDKey_MainPopup_FirstPKName", "com.example.one");
        store.setIntegerForKey("UDKey_MainPopup_CNT", 3);
        store.setIntegerForKey("UDKey_MainPopup_CNT", -4); // the later set wins
        store.setStringForKey("UDKey_MainPopup_CurPKName", "");
        EXPECT_EQ(store.getIntegerForKey("UDKey_MainPopup_CNT", 0), -4); // visible before the flush
        EXPECT_TRUE(store.flush());
    }
    UserDefaults store(m_path);
    EXPECT_EQ(store.getStringForKey("UDKey_MainPopup_FirstPKName", ""), "com.example.one");
    EXPECT_EQ(store.getIntegerForKey("UDKey_MainPopup_CNT", 0), -4);
    EXPECT_EQ(store.getStringForKey("UDKey_MainPopup_CurPKName", "x"), ""); // empty is a value, not absence
    EXPECT_EQ(store.getStringForKey("UDKey_MainPopup_CNT", ""), "-4");
}

TEST_F(UserDefaultsTest, SharedInstanceLivesInTheWritableDirectory) {
    se::FileUtils::instance().setWritablePath(m_dir);
    UserDefaults::getInstance()->setStringForKey("UDKey_MainPopup_FirstPKName2", "com.example.two");
    UserDefaults::getInstance()->flush();
    EXPECT_EQ(UserDefaults::getInstance()->getPath(), m_path);
    UserDefaults::destroyInstance();
    EXPECT_TRUE(fs::exists(m_path));
    EXPECT_EQ(UserDefaults::getInstance()->getStringForKey("UDKey_MainPopup_FirstPKName2", ""),
              "com.example.two");
}

// Waits for the child to say it has reached a point, by one byte on a pipe.
bool readByte(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1;
}

TEST_F(UserDefaultsTest, ProcessKilledRightAfterAFlushKeepsWhatWasFlushed) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        UserDefaults store(m_path);
        store.setStringForKey("flushed", "kept");
        store.setIntegerForKey("count", 42);
        store.flush();
        store.setStringForKey("unflushed", "lost");
        if (::write(fds[1], "k", 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause(); // killed here, with the store still open
    }
    ::close(fds[1]);
    const bool reached = readByte(fds[0]);
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(WIFSIGNALED(status));

    UserDefaults store(m_path);
    EXPECT_TRUE(store.isPersistent());
    EXPECT_EQ(store.getStringForKey("flushed", ""), "kept");
    EXPECT_EQ(store.getIntegerForKey("count", 0), 42);
    EXPECT_FALSE(store.hasKey("unflushed"));
}

struct LiteralCase {
    const char* name;
    std::string key, value;
};

class UserDefaultsLiteralTest : public UserDefaultsTest, public ::testing::WithParamInterface<LiteralCase> {};

TEST_P(UserDefaultsLiteralTest, KeysAndValuesAreStoredLiterally) {
    const LiteralCase& c = GetParam();
    {
        UserDefaults store(m_path);
        store.setStringForKey("before", "1");
        store.setStringForKey(c.key, c.value);
        store.setStringForKey("after", "2");
        store.flush();
    }
    UserDefaults store(m_path);
    EXPECT_TRUE(store.getStringForKey(c.key, "absent") == c.value);
    EXPECT_EQ(store.getStringForKey("before", ""), "1");
    EXPECT_EQ(store.getStringForKey("after", ""), "2");
    EXPECT_FALSE(store.hasKey(c.key + "x"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UserDefaultsLiteralTest,
    ::testing::Values(LiteralCase{"Quotes", "it's \"quoted\"", "'); DELETE FROM data; --"},
                      LiteralCase{"Sql", "x' OR '1'='1", "DROP TABLE data"},
                      LiteralCase{"Wildcards", "%_*?", "%"},
                      LiteralCase{"Korean", "\xed\x82\xa4",
                                  "\xea\xb0\x92 \xec\x9e\x85\xeb\x8b\x88\xeb\x8b\xa4"},
                      LiteralCase{"EmbeddedZero", std::string("a\0b", 3), std::string("c\0d", 3)},
                      LiteralCase{"EmptyKey", "", "v"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadFileCase {
    const char* name;
    bool garbage; // a file that is not a store; otherwise a directory that does not exist
};

class UserDefaultsBadFileTest : public UserDefaultsTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(UserDefaultsBadFileTest, FallsBackToMemoryAndLeavesTheFileAlone) {
    std::string path = m_dir + "/missing/dir/store.sqlite";
    const std::string garbage(4096, 'z');
    if (GetParam().garbage) {
        path = m_path;
        std::ofstream(path, std::ios::binary) << garbage;
    }
    UserDefaults store(path);
    EXPECT_FALSE(store.isPersistent());
    EXPECT_EQ(store.getIntegerForKey("k", 5), 5);
    store.setIntegerForKey("k", 6);
    EXPECT_EQ(store.getIntegerForKey("k", 5), 6);
    EXPECT_TRUE(store.flush());
    if (GetParam().garbage) {
        std::ifstream in(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(content == garbage);
    } else {
        EXPECT_FALSE(fs::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UserDefaultsBadFileTest,
                         ::testing::Values(BadFileCase{"NotAStore", true},
                                           BadFileCase{"MissingDirectory", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
