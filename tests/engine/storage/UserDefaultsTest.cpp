/*
 * Checks a key-value store kept in an SQLite file. Sets and deletions wait in memory, where reads
 * already see them, and flush() writes them to the file together; a flush that returned true must
 * survive a reopen or a killed process, and one that failed must leave the values waiting. To
 * prove this the tests open the same path again, kill forked children, lock the file from a second
 * connection and damage it before opening. Where the file cannot be created, the store works from
 * memory.
 */
#include "se/storage/UserDefaults.h"
#include "se/files/FileUtils.h"

#include "TempDir.h"
#include "se/base/Engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using se::UserDefaults;

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.empty()) << "no temp folder"; }
    // The shared instance would otherwise outlive the test and carry this folder's path into the
    // next one. It is dropped here, before the fixture's members, and with them the temporary
    // folder, are destroyed.
    void TearDown() override { UserDefaults::destroyInstance(); }
    // Members are initialised in the order of declaration, and each of these three uses the one
    // before it, so the order must stay.
    sorvane::test::TempDir m_temp{"se-defaults-"};
    const std::string m_dir = m_temp.path().string();
    const std::string m_path = m_dir + "/" + UserDefaults::kFileName;
};

TEST_F(UserDefaultsTest, ValuesSurviveAReopenAndAbsentKeysGiveTheDefault) {
    {
        // The inner scope closes this store, so the reads after it can come only from the file.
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
    // A value set as an integer can be read as text, in decimal.
    EXPECT_EQ(store.getStringForKey("UDKey_MainPopup_CNT", ""), "-4");
}

TEST_F(UserDefaultsTest, SharedInstanceLivesInTheWritableDirectory) {
    // Set before the first getInstance() of the test, because the instance is expected to put its
    // file in this folder.
    se::Engine::current().files().setWritablePath(m_dir);
    UserDefaults::getInstance()->setStringForKey("UDKey_MainPopup_FirstPKName2", "com.example.two");
    UserDefaults::getInstance()->flush();
    EXPECT_EQ(UserDefaults::getInstance()->getPath(), m_path);
    // Dropping the instance makes the next getInstance() build a new one, which has to load the
    // value from the file.
    UserDefaults::destroyInstance();
    EXPECT_TRUE(fs::exists(m_path));
    EXPECT_EQ(UserDefaults::getInstance()->getStringForKey("UDKey_MainPopup_FirstPKName2", ""),
              "com.example.two");
}

// Waits for the child to say it has reached a point, by one byte on a pipe.
bool readByte(int fd) {
    char c = 0;
    // At end of file read() gives 0 and the result is false. That needs every write end closed, so
    // the parent must close its own copy first, or a child that died early would leave it waiting
    // forever.
    return ::read(fd, &c, 1) == 1;
}

TEST_F(UserDefaultsTest, ProcessKilledRightAfterAFlushKeepsWhatWasFlushed) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never leave this block: returning would run the remaining tests a second time
    // in a copy of the process. It ends by _exit() or by the signal.
    if (child == 0) {
        ::close(fds[0]);
        UserDefaults store(m_path);
        store.setStringForKey("flushed", "kept");
        store.setIntegerForKey("count", 42);
        store.flush();
        // Set after the flush but before the byte is sent, so the kill is sure to find one flushed
        // and one waiting value.
        store.setStringForKey("unflushed", "lost");
        if (::write(fds[1], "k", 1) != 1)
            ::_exit(1);
        // Staying here keeps the store's destructor from running, so nothing can be written on the
        // way out.
        for (;;)
            ::pause(); // killed here, with the store still open
    }
    ::close(fds[1]);
    // Kept in a variable and asserted only after waitpid(): a failed ASSERT returns at once and
    // would leave the child running.
    const bool reached = readByte(fds[0]);
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reached);
    // Tells death by the signal from the child's own _exit(1).
    ASSERT_TRUE(WIFSIGNALED(status));

    UserDefaults store(m_path);
    EXPECT_TRUE(store.isPersistent());
    EXPECT_EQ(store.getStringForKey("flushed", ""), "kept");
    EXPECT_EQ(store.getIntegerForKey("count", 0), 42);
    EXPECT_FALSE(store.hasKey("unflushed"));
}

// Another connection to the same file, as a second process of the app or a tool would hold it.
class OtherConnection {
public:
    explicit OtherConnection(const std::string& path) {
        // Without the create flag the open fails if the file is absent, so a store must have made
        // it first.
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        // With no waiting, a lock held by the store shows up at once as a failed statement.
        sqlite3_busy_timeout(m_db, 0);
    }
    ~OtherConnection() { sqlite3_close(m_db); }
    // Runs several statements separated by semicolons and stops at the first that fails, so true
    // means that all of them succeeded.
    bool run(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};

size_t linesWith(const std::string& text, const std::string& word) {
    std::istringstream in(text);
    size_t count = 0;
    // Each line adds at most 1, however often the word occurs in it.
    for (std::string line; std::getline(in, line);)
        count += line.find(word) != std::string::npos;
    return count;
}

TEST_F(UserDefaultsTest, FlushWhileAnotherConnectionHoldsTheFileFailsLoudlyAndKeepsTheValues) {
    UserDefaults store(m_path);
    ASSERT_TRUE(store.isPersistent());
    // The flush below is meant to fail, so a short wait for the lock keeps the test quick.
    store.setBusyTimeoutMs(20);
    OtherConnection other(m_path);
    // BEGIN IMMEDIATE takes the write lock right away, and with no COMMIT the connection keeps it
    // until the ROLLBACK below.
    ASSERT_TRUE(other.run("BEGIN IMMEDIATE; INSERT INTO data VALUES('theirs', 1)"));

    // Setting succeeds despite the lock because it does not touch the file.
    EXPECT_TRUE(store.setStringForKey("UDKey_MainPopup_CurPKName", "com.example.held"));
    EXPECT_TRUE(store.setIntegerForKey("UDKey_MainPopup_CNT", 2));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.flush());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesWith(log, "user defaults"), 1u) << log;
    // Both keys are still waiting, so the second flush can write them without their being set
    // again.
    EXPECT_EQ(store.pendingCount(), 2u);
    EXPECT_EQ(store.getStringForKey("UDKey_MainPopup_CurPKName", ""), "com.example.held");

    ASSERT_TRUE(other.run("ROLLBACK"));
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.pendingCount(), 0u);
    // Opened while the first store is still alive: what it reads must have come through the file,
    // not from that store's memory.
    UserDefaults reopened(m_path);
    EXPECT_EQ(reopened.getStringForKey("UDKey_MainPopup_CurPKName", ""), "com.example.held");
    EXPECT_EQ(reopened.getIntegerForKey("UDKey_MainPopup_CNT", 0), 2);
}

TEST_F(UserDefaultsTest, SetsDoNotHoldTheFileUntilTheFlush) {
    UserDefaults store(m_path);
    store.setStringForKey("a", "1");
    // The deletion is queued although the key is not stored yet. The other connection adds it
    // below, and the flush must still remove it.
    store.deleteValueForKey("b");
    OtherConnection other(m_path);
    // With a zero busy timeout this fails at once if the store kept a write transaction open.
    EXPECT_TRUE(other.run("BEGIN IMMEDIATE; INSERT INTO data VALUES('b', 'theirs'); COMMIT"));
    EXPECT_TRUE(store.flush());
    // Succeeds only if the flush also ended its own transaction.
    EXPECT_TRUE(other.run("BEGIN IMMEDIATE; COMMIT"));
    EXPECT_EQ(store.getStringForKey("a", ""), "1");
    EXPECT_FALSE(store.hasKey("b")); // the later deletion won
}

TEST_F(UserDefaultsTest, PendingValuesReadAsTheyWillOnceStored) {
    UserDefaults store(m_path);
    store.setIntegerForKey("n", -4);
    store.setStringForKey("t", "12");
    store.setStringForKey("gone", "x");
    store.deleteValueForKey("gone");
    // Packs four reads into one string, so the answers before and after the flush can be compared
    // as a whole.
    const auto read = [](UserDefaults& s) {
        return s.getStringForKey("n", "") + "|" + std::to_string(s.getIntegerForKey("t", 0)) + "|" +
               std::to_string(s.hasKey("gone")) + "|" + std::to_string(s.getIntegerForKey("gone", 9));
    };
    const std::string pending = read(store);
    // The integer reads as text, the text reads as an integer, and the deletion hides the earlier
    // set, so hasKey() gives 0 and the read falls back to 9.
    EXPECT_EQ(pending, "-4|12|0|9");
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(read(store), pending);
}

// Killed at an arbitrary point of a stream of flushes: every flush the parent heard of is kept,
// and the keys of one flush never come back from different flushes.
TEST_F(UserDefaultsTest, KilledDuringWritesKeepsEveryFlushWhole) {
    // The rounds share one file, so each child starts from whatever the kill before it left
    // behind.
    for (int round = 0; round < 20; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            UserDefaults store(m_path);
            // Continues from the last stored number, so generations keep rising over the rounds
            // and a stale value cannot pass for a new one.
            for (int gen = store.getIntegerForKey("a", 0) + 1;; ++gen) {
                for (const char* key : {"a", "b", "c"})
                    store.setIntegerForKey(key, gen);
                // The length carries the generation: 207 gives 1007 characters. A text from
                // another flush would therefore differ in size from what the key a predicts,
                // unless the two are a multiple of 100 apart.
                store.setStringForKey("text", std::string(1000 + gen % 100, 'x'));
                // The number is sent only after flush() returned true, so whatever the parent
                // reads has been reported as stored. A write this small to a pipe is atomic, so
                // the parent gets whole integers.
                if (!store.flush() || ::write(fds[1], &gen, sizeof gen) != sizeof gen)
                    ::_exit(1);
            }
        }
        ::close(fds[1]);
        int acked = 0;
        // Let it flush a few times (3 + round % 5 acknowledgements), then kill it mid-stream.
        for (int i = 0; i < 3 + round % 5; ++i)
            ASSERT_EQ(::read(fds[0], &acked, sizeof acked), static_cast<ssize_t>(sizeof acked));
        ::kill(child, SIGKILL);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << round;

        UserDefaults store(m_path);
        ASSERT_TRUE(store.isPersistent());
        const int a = store.getIntegerForKey("a", 0);
        // More flushes may finish between the last number read and the kill, so the file may be
        // ahead: with 5 acknowledged, 6 or more is fine but 4 is a loss.
        EXPECT_GE(a, acked) << round;
        EXPECT_EQ(store.getIntegerForKey("b", 0), a) << round;
        EXPECT_EQ(store.getIntegerForKey("c", 0), a) << round;
        EXPECT_EQ(store.getStringForKey("text", "").size(), static_cast<size_t>(1000 + a % 100)) << round;
    }
}

struct LiteralCase {
    const char* name;
    // These are std::string and not char pointers because one case has a zero byte inside, where a
    // C string would end.
    std::string key, value;
};

class UserDefaultsLiteralTest : public UserDefaultsTest, public ::testing::WithParamInterface<LiteralCase> {};

TEST_P(UserDefaultsLiteralTest, KeysAndValuesAreStoredLiterally) {
    const LiteralCase& c = GetParam();
    {
        UserDefaults store(m_path);
        // The neighbours written before and after show that a key or value containing SQL did not
        // alter other rows.
        store.setStringForKey("before", "1");
        store.setStringForKey(c.key, c.value);
        store.setStringForKey("after", "2");
        store.flush();
    }
    UserDefaults store(m_path);
    EXPECT_TRUE(store.getStringForKey(c.key, "absent") == c.value);
    EXPECT_EQ(store.getStringForKey("before", ""), "1");
    EXPECT_EQ(store.getStringForKey("after", ""), "2");
    // If keys were cut at a zero byte, "a\0b" and this longer key would both become "a" and the
    // key would be found.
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
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A folder that does not exist: nothing to replace, so the run keeps its values in memory.
TEST_F(UserDefaultsTest, StoreInAMissingFolderFallsBackToMemory) {
    const std::string path = m_dir + "/missing/dir/store.sqlite";
    UserDefaults store(path);
    EXPECT_FALSE(store.isPersistent());
    EXPECT_EQ(store.getIntegerForKey("k", 5), 5);
    store.setIntegerForKey("k", 6);
    EXPECT_EQ(store.getIntegerForKey("k", 5), 6);
    // In memory a flush still reports success, so only isPersistent() tells whether the values
    // reach a file.
    EXPECT_TRUE(store.flush());
    EXPECT_FALSE(fs::exists(path));
}

std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A store with a few values, written to its main file (checkpointed) and closed.
void writeCheckpointedStore(const std::string& path) {
    // The 200 values of 100 bytes come to 20,000 bytes, enough to take the file past the 8192 that
    // the truncation case asks for.
    UserDefaults store(path);
    for (int i = 0; i < 200; ++i)
        store.setStringForKey("key" + std::to_string(i), std::string(100, char('a' + i % 26)));
    ASSERT_TRUE(store.flush());
}

struct DamagedCase {
    const char* name;
    // Receives a path where nothing exists yet and leaves a broken store there. It returns void
    // because the ASSERT macros need that.
    void (*damage)(const std::string& path);
};

const DamagedCase kDamagedStores[] = {
    {"TruncatedPastACheckpoint",
     [](const std::string& path) {
         writeCheckpointedStore(path);
         ASSERT_GT(fs::file_size(path), 8192u);
         fs::resize_file(path, 4096); // the schema page stays, the rows are gone
     }},
    {"RandomBytes",
     [](const std::string& path) {
         std::string bytes(8192, '\0');
         // A fixed seed gives the same bytes in every run. The unsigned arithmetic wraps by
         // definition, and the shift takes the upper bits, since the low ones repeat after a short
         // period.
         unsigned seed = 12345;
         for (char& c : bytes)
             c = char((seed = seed * 1103515245u + 12345u) >> 16);
         std::ofstream(path, std::ios::binary) << bytes;
     }},
    {"DirectoryInItsPlace",
     [](const std::string& path) {
         fs::create_directories(path);
         // With a file inside, the folder cannot be removed by a plain remove, and it has content
         // worth keeping.
         std::ofstream(path + "/inside") << "x";
     }},
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class UserDefaultsDamagedTest : public UserDefaultsTest, public ::testing::WithParamInterface<DamagedCase> {};

// The damaged store is moved aside (kept as it was, under a dated name) with one log line, and
// every run from then on saves its values again.
TEST_P(UserDefaultsDamagedTest, IsMovedAsideAndEveryRunSavesAgain) {
    GetParam().damage(m_path);
    // An ASSERT that fails inside damage() ends only that function, so the test has to stop here
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    const bool wasFile = fs::is_regular_file(m_path);
    // Read before the store opens, to compare byte by byte with the file that was moved aside. A
    // directory has no content of its own to read, so it gets an empty string.
    const std::string damaged = wasFile ? fileContent(m_path) : std::string();

    ::testing::internal::CaptureStderr();
    {
        UserDefaults first(m_path);
        EXPECT_TRUE(first.isPersistent());
        first.setIntegerForKey("UDKey_MainPopup_CNT", 1);
        EXPECT_TRUE(first.flush());
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Counts all lines and not only matching ones, so any further message from opening or flushing
    // fails the test.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("moved it aside as " + m_path + ".damaged-"), std::string::npos) << log;

    // Collects entries whose name starts with the store's name and ".damaged-"; rfind() with
    // position 0 can match only at the start.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(m_dir))
        if (entry.path().filename().string().rfind(std::string(UserDefaults::kFileName) + ".damaged-", 0) ==
            0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    // What was moved must be of the same kind as before: a folder stays a folder, a file stays a
    // file.
    EXPECT_EQ(fs::is_directory(aside[0]), !wasFile);
    if (wasFile) {
        EXPECT_EQ(fileContent(aside[0].string()), damaged);
    }

    // Each run reads what the one before saved: run 2 finds 1 and stores 2, run 3 finds 2. A store
    // that was replaced again on each start would give 0.
    for (int run = 2; run <= 3; ++run) {
        UserDefaults next(m_path);
        EXPECT_TRUE(next.isPersistent()) << "run " << run;
        EXPECT_EQ(next.getIntegerForKey("UDKey_MainPopup_CNT", 0), run - 1) << "run " << run;
        next.setIntegerForKey("UDKey_MainPopup_CNT", run);
        EXPECT_TRUE(next.flush());
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, UserDefaultsDamagedTest, ::testing::ValuesIn(kDamagedStores),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
