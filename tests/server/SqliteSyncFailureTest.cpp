// The SQLite store when the sync of a commit fails: the log's frames may be on the disk all the
// same, and a crash before the next commit would bring them back. What the store answers must be
// what a crash at that moment would leave: the store's files are copied, as a crash would leave
// them (without the shared-memory index, so the copy rebuilds it from the log), and read.

#include "FailingSyncVfs.h"
#include "TempDir.h"
#include "store/SqliteMemberStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace sorvane::test {
namespace {

namespace fs = std::filesystem;
using server::MemberStore;
using Outcome = MemberStore::Outcome;

MemberStore::Result wait(const std::function<void(MemberStore::Done)>& call) {
    auto promise = std::make_shared<std::promise<MemberStore::Result>>();
    auto future = promise->get_future();
    call([promise](MemberStore::Result result) { promise->set_value(std::move(result)); });
    // Bounded only to turn a hang into a failure.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return MemberStore::answer(Outcome::Unknown, -1);
    return future.get();
}

// The member's balance and credits in the files as a crash now would leave them.
struct AfterCrash {
    long long coin = -1;
    long long credits = -1;
};

AfterCrash readAfterCrash(const fs::path& dataDir, const fs::path& copyDir, const std::string& member) {
    for (const char* name : {"sorvane.db", "sorvane.db-wal"})
        if (fs::exists(dataDir / name))
            fs::copy_file(dataDir / name, copyDir / name, fs::copy_options::overwrite_existing);
    AfterCrash found;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((copyDir / "sorvane.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT (SELECT coin FROM members WHERE member_id = ?1), "
                                "(SELECT count(*) FROM credits WHERE member_id = ?1)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(stmt, 1, member.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            found.coin = sqlite3_column_int64(stmt, 0);
            found.credits = sqlite3_column_int64(stmt, 1);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    for (const char* name : {"sorvane.db", "sorvane.db-wal", "sorvane.db-shm"})
        fs::remove(copyDir / name);
    return found;
}

class SqliteSyncFailureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(FailingSyncVfs::install()); }
    void SetUp() override {
        ASSERT_FALSE(data.path().empty());
        ASSERT_FALSE(copy.path().empty());
        std::string error;
        store = server::openSqliteMemberStore(data.path().string(), 300, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_EQ(wait([&](auto done) { store->fetchOrCreate("m", std::move(done)); }).coin, 300);
    }
    void TearDown() override { FailingSyncVfs::failNextWalSyncs(0); }

    MemberStore::Result credit(int amount) {
        return wait([&](auto done) { store->credit("m", amount, {}, std::move(done)); });
    }

    TempDir data{"sorvane-sync-"};
    TempDir copy{"sorvane-sync-copy-"};
    std::unique_ptr<MemberStore> store;
};

// One failed sync: the store makes sure of the outcome before it answers.
TEST_F(SqliteSyncFailureTest, OneFailedSyncAnswersWhatACrashWouldKeep) {
    ASSERT_EQ(credit(30).outcome, Outcome::Ok);
    FailingSyncVfs::failNextWalSyncs(1);
    const MemberStore::Result failed = credit(40);
    EXPECT_EQ(FailingSyncVfs::failuresLeft(), 0) << "the sync was tried";
    ASSERT_TRUE(failed.outcome == Outcome::Ok || failed.outcome == Outcome::Failed);
    const AfterCrash crashed = readAfterCrash(data.path(), copy.path(), "m");
    EXPECT_EQ(crashed.coin, failed.outcome == Outcome::Ok ? 370 : 330);
    EXPECT_EQ(crashed.credits, failed.outcome == Outcome::Ok ? 2 : 1);
    // And the store goes on from the same state.
    EXPECT_EQ(credit(1).coin, failed.outcome == Outcome::Ok ? 371 : 331);
    EXPECT_EQ(readAfterCrash(data.path(), copy.path(), "m").coin, failed.outcome == Outcome::Ok ? 371 : 331);
}

// A purchase, a credit without id and a named one queued together, so that they may share the
// failed commit: each answer agrees with the files, and the named credit's repeat with its answer.
TEST_F(SqliteSyncFailureTest, EveryKindOfChangeAnswersWhatACrashWouldKeep) {
    FailingSyncVfs::failNextWalSyncs(1);
    auto bought = std::make_shared<std::promise<MemberStore::Result>>();
    auto credited = std::make_shared<std::promise<MemberStore::Result>>();
    store->purchase("m", 17, [bought](MemberStore::Result r) { bought->set_value(std::move(r)); });
    store->credit("m", 5, {}, [credited](MemberStore::Result r) { credited->set_value(std::move(r)); });
    const MemberStore::Result named =
        wait([&](auto done) { store->credit("m", 7, "named", std::move(done)); });
    const MemberStore::Result purchase = bought->get_future().get();
    const MemberStore::Result unnamed = credited->get_future().get();
    EXPECT_EQ(FailingSyncVfs::failuresLeft(), 0);
    for (const MemberStore::Result* r : {&purchase, &unnamed, &named})
        ASSERT_TRUE(r->outcome == Outcome::Ok || r->outcome == Outcome::Failed);
    const long long expected = 300 - (purchase.outcome == Outcome::Ok ? 100 : 0) +
                               (unnamed.outcome == Outcome::Ok ? 5 : 0) +
                               (named.outcome == Outcome::Ok ? 7 : 0);
    EXPECT_EQ(readAfterCrash(data.path(), copy.path(), "m").coin, expected);
    const MemberStore::Result repeat =
        wait([&](auto done) { store->credit("m", 7, "named", std::move(done)); });
    ASSERT_EQ(repeat.outcome, Outcome::Ok);
    EXPECT_EQ(repeat.coin, named.outcome == Outcome::Ok ? named.coin : expected + 7);
}

// Syncs that keep failing: the store cannot make sure, and says so.
TEST_F(SqliteSyncFailureTest, SyncsThatKeepFailingAnswerUnknown) {
    FailingSyncVfs::failNextWalSyncs(1000);
    const MemberStore::Result failed = credit(40);
    EXPECT_EQ(failed.outcome, Outcome::Unknown);
    FailingSyncVfs::failNextWalSyncs(0);
    const MemberStore::Result next = credit(1);
    ASSERT_EQ(next.outcome, Outcome::Ok);
    EXPECT_TRUE(next.coin == 301 || next.coin == 341) << next.coin;
    EXPECT_EQ(readAfterCrash(data.path(), copy.path(), "m").coin, next.coin);
}

} // namespace
} // namespace sorvane::test
